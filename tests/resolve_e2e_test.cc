// Both programs resolving their programs, HOSTS.DB and the work directory: every failure in
// its order, with its message and exit code 0, and Kelvo's search for the active host.

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"

namespace {

// A Tarno installation around the programs. Each part can be left broken, so that a run
// meets exactly the failure a case wants; the parts are put right in the order the programs
// check them.
class Installation {
 public:
  Installation() {
    std::filesystem::create_directories(dir_.Path("bin"));
    std::filesystem::create_directories(dir_.Path("pgp"));
    std::filesystem::create_directories(dir_.Path("tarno"));
    std::filesystem::create_directories(dir_.Path("work"));
    std::filesystem::create_directories(dir_.Path("cwd"));
    installed_ = testutil::InstallPrograms(dir_.Path("bin"));
  }
  bool ok() const { return dir_.ok() && installed_; }
  const std::string& root() const { return dir_.path(); }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(testutil::WriteFile(dir_.Path(name), bytes)) << name;
  }
  void Config(const std::string& lines) { Put("bin/KELVO.CFG", lines); }

  testutil::RunResult Run(const std::string& program, std::vector<std::string> extraEnv = {}) {
    // The extra variables come first, so that they win over the defaults.
    std::vector<std::string> env = extraEnv;
    for (std::string variable :
         {"PATH=" + dir_.Path("pgp"), "TEMP=" + dir_.Path("work"), "DOS_DRIVES=C=" + dir_.path()}) {
      env.push_back(variable);
    }
    return testutil::RunProcess(dir_.Path("bin/" + program), {"x"}, env, {.cwd = dir_.Path("cwd")});
  }

 private:
  testutil::TempDir dir_;
  bool installed_ = false;
};

struct FailureCase {
  const char* name;
  // What is put right before this run (nothing for the first).
  void (*fix)(Installation&);
  std::string message;  // the one line the run reports, "%D" standing for the test directory
};

std::string Filled(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("%D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

void ExpectOnlyMessage(const testutil::RunResult& run, const std::string& message,
                       const char* name) {
  ASSERT_TRUE(run.started) << name << ": " << run.err;
  EXPECT_FALSE(run.timedOut) << name;
  EXPECT_EQ(run.exitCode, 0) << name;
  EXPECT_EQ(run.err, message + "\n") << name;
}

TEST(ResolveE2eTest, KelvoReportsTheFirstFailureInOrder) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  // Everything is broken at first: no PGP, no key ring, no HOSTS.DB, the work directory a
  // file. Each run shows only the first failure, then the next run has that one put right.
  tarno.Config("TARNO=C:\\TARNO\r\nTEMP=C:\\WORK\\MAIL.IN\r\n");
  tarno.Put("work/MAIL.IN", "");
  const std::vector<FailureCase> cases = {
      {"no PGP anywhere", nullptr,
       "Kelvo Error: Encryption program / PGP.EXE / is not accessible."},
      {"no key ring beside PGP",
       [](Installation& t) {
         t.Put("pgp/pgp", "");
         // PGPPATH names a directory with a key ring; only PGP's own directory counts.
         t.Put("tarno/PUBRING.PGP", "");
       },
       "Kelvo Error: Public Key ring / %D/pgp/PUBRING.PGP / is not accessible."},
      {"no HOSTS.DB", [](Installation& t) { t.Put("pgp/PUBRING.PGP", "ring"); },
       "Kelvo Error: Tarno host file / HOSTS.DB / is not accessible."},
      {"work directory is a file",
       [](Installation& t) { t.Put("tarno/hosts.db", testutil::HostRecordBytes(false, "")); },
       "Kelvo Error: Temporary work directory / C:\\WORK\\MAIL.IN / is invalid."},
      {"work directory on a missing drive",
       [](Installation& t) { t.Config("TARNO=C:\\TARNO\r\nTEMP=Q:\\WORK\r\n"); },
       "Kelvo Error: Temporary work directory / Q:\\WORK / is invalid."},
      {"no active host",
       [](Installation& t) { t.Config("TARNO=C:\\TARNO\\\r\nTEMP=C:\\WORK\r\n"); },
       "Kelvo Error: Unable to locate active Tarno Host in / C:\\TARNO\\HOSTS.DB"},
  };
  for (const FailureCase& c : cases) {
    if (c.fix != nullptr) c.fix(tarno);
    ExpectOnlyMessage(tarno.Run("kelvo", {"PGPPATH=" + tarno.Path("tarno")}),
                      Filled(c.message, tarno.root()), c.name);
  }
}

TEST(ResolveE2eTest, KelvoCannotOpenHostsDb) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  tarno.Put("pgp/pgp", "");
  tarno.Put("pgp/PUBRING.PGP", "ring");
  tarno.Put("cwd/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\TARNO"));
  // No KELVO.CFG, so the key ring is the first file opened and HOSTS.DB the second.
  testutil::RunResult run = tarno.Run("kelvo", {"DOS_FAULTS=open:2:5"});
  ExpectOnlyMessage(run, "Kelvo Error: Unable to open / HOSTS.DB", "open fails");
}

TEST(ResolveE2eTest, KelvoFindsPgpBesideItselfAndHostsDbOnPath) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  tarno.Put("bin/PGP.EXE", "");
  tarno.Put("pgp/HOSTS.DB", testutil::HostRecordBytes(false, ""));
  // Found beside the program, so the key ring is looked for there: message 11 names it.
  testutil::RunResult run = tarno.Run("kelvo");
  ExpectOnlyMessage(
      run,
      "Kelvo Error: Public Key ring / " + tarno.Path("bin/PUBRING.PGP") + " / is not accessible.",
      "PGP beside the program");
  // HOSTS.DB found on PATH is named by its expanded path.
  tarno.Put("bin/PUBRING.PGP", "ring");
  run = tarno.Run("kelvo");
  ExpectOnlyMessage(
      run, "Kelvo Error: Unable to locate active Tarno Host in / " + tarno.Path("pgp/HOSTS.DB"),
      "HOSTS.DB on PATH");
}

TEST(ResolveE2eTest, AWorkDirectoryWhoseFilesWouldBeCutIsInvalid) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  tarno.Put("pgp/pgp", "");
  tarno.Put("pgp/PUBRING.PGP", "ring");
  tarno.Put("tarno/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\TARNO"));
  // 72 characters with the backslash: MAIL.IN fits, MAIL.PGP would need 80.
  std::string deep = "C:\\" + std::string(68, 'W');
  std::filesystem::create_directories(tarno.Path(std::string(68, 'W')));
  tarno.Config("TARNO=C:\\TARNO\r\nTEMP=" + deep + "\r\nAPPEND=Y\r\n");
  ExpectOnlyMessage(tarno.Run("kelvo"),
                    "Kelvo Error: Temporary work directory / " + deep + " / is invalid.", "kelvo");
  ExpectOnlyMessage(tarno.Run("dravo"),
                    "Dravo Error: Temporary work directory / " + deep + " / is invalid.", "dravo");
}

TEST(ResolveE2eTest, AProgramWhosePathWouldBeCutCountsAsNotFound) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  // Its full path passes 79 characters: cut, it would name another file.
  std::string deep = tarno.Path(std::string(60, 'p'));
  std::filesystem::create_directories(deep);
  tarno.Put(std::string(60, 'p') + "/pgp", "");
  testutil::RunResult run = tarno.Run("kelvo", {"PATH=" + deep});
  ExpectOnlyMessage(run, "Kelvo Error: Encryption program / PGP.EXE / is not accessible.",
                    "deep PGP");
}

TEST(ResolveE2eTest, DravoReportsTheFirstFailureInOrder) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  tarno.Config("TARNO=C:\\TARNO\r\nTEMP=\r\nLIST=LIST.COM\r\n");
  const std::vector<FailureCase> cases = {
      {"no PGP anywhere", nullptr,
       "Dravo Error: Decryption program / PGP.EXE / is not accessible."},
      // Dravo never looks at the key ring.
      {"no viewer", [](Installation& t) { t.Put("pgp/pgp", ""); },
       "Dravo Error: Viewer program / LIST.COM / is not accessible."},
      {"no HOSTS.DB", [](Installation& t) { t.Put("pgp/list", ""); },
       "Dravo Error: Tarno host file / HOSTS.DB / is not accessible."},
      // TEMP in the file is empty, so the environment's TEMP no longer counts.
      {"no work directory",
       [](Installation& t) { t.Put("tarno/HOSTS.DB", testutil::HostRecordBytes(false, "")); },
       "Dravo Error: Temporary work directory /  / is invalid."},
  };
  for (const FailureCase& c : cases) {
    if (c.fix != nullptr) c.fix(tarno);
    ExpectOnlyMessage(tarno.Run("dravo"), Filled(c.message, tarno.root()), c.name);
  }
}

TEST(ResolveE2eTest, DravoNeedsNoViewerWhenAppending) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  tarno.Put("pgp/pgp", "");
  tarno.Put("tarno/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\TARNO"));
  tarno.Config("TARNO=C:\\TARNO\r\nAPPEND=Y\r\n");
  // Resolved without message 7; the run goes on to find no MAIL.PGP.
  ExpectOnlyMessage(tarno.Run("dravo"),
                    "Dravo Warning: Message file / " + tarno.Path("work/MAIL.PGP") +
                        " / not found. / Nothing to process.",
                    "append");
}

}  // namespace
