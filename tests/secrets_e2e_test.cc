// Where the pass phrase may be: in PGP's environment, and nowhere else. Not in any child's
// arguments, not in Kelvo's or Dravo's command line once read, not in the environment of the
// viewer or of the programs themselves, not on any screen or in the screen record (DEBUG
// included), not in any file the programs write, not in a core dump. Work files holding message
// text are readable by the user alone, and links planted at the work files' names are never
// followed.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/process_runner.h"
#include "tests/road_tree.h"

namespace {

namespace fs = std::filesystem;
using testutil::RoadTree;

const std::string kPhrase = "Sesame 7f3q open";
const std::vector<std::string> kPhraseArgs = {"x", "-p", "Sesame", "7f3q", "open"};

std::string Slurp(const std::string& path) { return testsupport::ReadFile(path).value_or(""); }

// Every file below `dir` that holds `needle`, leaving out the names in `except`.
std::vector<std::string> FilesHolding(std::string dir, const std::string& needle,
                                      const std::vector<std::string>& except) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    const std::string name = entry.path().string().substr(dir.size() + 1);
    if (std::find(except.begin(), except.end(), name) != except.end()) continue;
    if (Slurp(entry.path().string()).find(needle) != std::string::npos) found.push_back(name);
  }
  return found;
}

bool Has(const std::vector<std::string>& strings, const std::string& needle) {
  for (const std::string& s : strings) {
    if (s.find(needle) != std::string::npos) return true;
  }
  return false;
}

// What another process of the machine sees of a program while its PGP runs: its command line,
// its environment, its limits, and the modes of the work files it made (MAIL.PGP is Tarno's
// in Dravo's run).
struct Seen {
  std::string cmdline, environ, limits;
  std::vector<std::pair<std::string, int>> modes;  // work file, mode bits
  int status = -1;
};

Seen RunWatched(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, const std::string& cwd,
                const std::string& pgpDir, const std::string& workDir, size_t pgpRun) {
  Seen seen;
  testutil::Process process(program, args, env, cwd, false);
  const std::string proc = "/proc/" + std::to_string(process.pid());
  const double start = testutil::MonotonicSeconds();
  // The PGP run has logged itself and sleeps.
  while (fakepgp::ReadLog(pgpDir).size() < pgpRun && testutil::MonotonicSeconds() - start < 10) {
    usleep(5000);
  }
  seen.cmdline = Slurp(proc + "/cmdline");
  seen.environ = Slurp(proc + "/environ");
  seen.limits = Slurp(proc + "/limits");
  for (const auto& entry : fs::directory_iterator(workDir)) {
    if (program.ends_with("dravo") && entry.path().filename() == "MAIL.PGP") continue;
    struct stat st;
    if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      seen.modes.emplace_back(entry.path().filename().string(), st.st_mode & 0777);
    }
  }
  seen.status = process.Wait();
  return seen;
}

void ExpectKeptFromOthers(const Seen& seen, const std::string& name) {
  EXPECT_TRUE(WIFEXITED(seen.status) && WEXITSTATUS(seen.status) == 0) << name << seen.status;
  EXPECT_EQ(seen.cmdline.find("Sesame"), std::string::npos) << name;
  EXPECT_EQ(seen.environ.find("Sesame"), std::string::npos) << name;
  // No core while it is held; PGP inherits the limit.
  EXPECT_NE(seen.limits.find("Max core file size        0 "), std::string::npos) << name;
  for (const auto& [file, mode] : seen.modes) EXPECT_EQ(mode, 0600) << name << " " << file;
}

TEST(SecretsE2eTest, KelvoKeepsThePassPhraseForPgpAlone) {
  for (const bool fromConfig : {false, true}) {
    for (const bool debug : {false, true}) {
      const std::string name = std::string(fromConfig ? "PASS=" : "-p") + (debug ? ", DEBUG" : "");
      RoadTree tarno;
      ASSERT_TRUE(tarno.roadOk());
      ASSERT_TRUE(tarno.Reset());
      ASSERT_TRUE(tarno.Control("sleep_ms=300\n"));
      ASSERT_TRUE(tarno.Put("bin/KELVO.CFG",
                            std::string("PROG=C:\\PGP\\PGP\r\nTARNO=C:\\TARNO\r\n") +
                                testutil::kRoadConfig + (debug ? "DEBUG=1\r\n" : "") +
                                (fromConfig ? "PASS=" + kPhrase + "\r\n" : "")));
      // DEBUG pauses after every PGP run and reports every message: keys enough for both.
      std::string keys;
      for (int i = 0; i < 16; ++i) keys += "Enter\n";
      ASSERT_TRUE(tarno.Put("keys.txt", keys));
      const Seen seen = RunWatched(
          tarno.Path("bin/kelvo"), fromConfig ? std::vector<std::string>{"x"} : kPhraseArgs,
          {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work"), "DOS_DRIVES=C=" + tarno.Path(""),
           "TEXTUI_SCRIPT=" + tarno.Path("keys.txt"), "TEXTUI_RECORD=" + tarno.Path("record.txt")},
          tarno.Path("cwd"), tarno.Path("pgp"), tarno.Path("work"), 2);
      ExpectKeptFromOthers(seen, name);
      EXPECT_EQ(seen.modes.size(), 1u) << name;  // MAIL.IN, while PGP reads it

      std::vector<fakepgp::Run> runs = tarno.PgpRuns();
      ASSERT_EQ(runs.size(), 4u) << name;  // the listing and the three marked messages
      for (const fakepgp::Run& run : runs) {
        EXPECT_FALSE(Has(run.args, "Sesame")) << name;
        EXPECT_FALSE(Has({run.parent}, "Sesame")) << name << ": Kelvo's command line " << run.parent;
        EXPECT_TRUE(Has(run.env, "PGPPASS=" + kPhrase)) << name;
        // What PGP writes (MAIL.PGP) is the user's alone.
        EXPECT_EQ(run.umask, "0077") << name;
      }
      // Nothing the run wrote holds it (beside the user's own KELVO.CFG and the fake's log of
      // its environment): outgoing files, backups, outboxes, the key cache, the record.
      EXPECT_EQ(FilesHolding(tarno.Path(""), "Sesame", {"pgp/fake_pgp.log", "bin/KELVO.CFG"}),
                std::vector<std::string>{})
          << name;
      EXPECT_NE(tarno.Bytes("record.txt").find("screen 1 80 25"), std::string::npos) << name;
      // The run went the whole road.
      EXPECT_NE(tarno.Bytes("tarno/FORUMS/BETA.REP"), tarno.before().at("tarno/FORUMS/BETA.REP"))
          << name;
      struct stat outbox;
      ASSERT_EQ(stat(tarno.Path("tarno/FORUMS/ALPHA.OUT").c_str(), &outbox), 0) << name;
      EXPECT_EQ(outbox.st_mode & 0777, 0600u) << name << ": a new outbox";
    }
  }
}

TEST(SecretsE2eTest, DravoGivesThePassPhraseToPgpAndNotToTheViewer) {
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const char* sub : {"bin", "tools", "viewer", "host", "work"}) fs::create_directories(dir.Path(sub));
  ASSERT_TRUE(testutil::InstallPrograms(dir.Path("bin"), {"dravo"}));
  ASSERT_TRUE(fakepgp::Install(dir.Path("tools")));
  ASSERT_TRUE(fakepgp::WriteControl(dir.Path("tools"), "sleep_ms=300\n"));
  // The fake PGP as the viewer too: it logs its environment into a log of its own.
  ASSERT_TRUE(fakepgp::Install(dir.Path("viewer"), "list"));
  ASSERT_TRUE(fakepgp::WriteControl(dir.Path("viewer"), ""));
  ASSERT_TRUE(
      testutil::WriteFile(dir.Path("host/HOSTS.DB"), testutil::HostRecordBytes(true, "C:\\HOST")));
  for (const bool debug : {false, true}) {
    const std::string name = debug ? "DEBUG" : "plain";
    fs::remove(dir.Path("tools/fake_pgp.log"));
    fs::remove(dir.Path("viewer/fake_pgp.log"));
    ASSERT_TRUE(testutil::WriteFile(dir.Path("bin/KELVO.CFG"),
                                    std::string("TARNO=C:\\HOST\r\nPROG=pgp\r\nLIST=") +
                                        dir.Path("viewer/list") + "\r\n" +
                                        (debug ? "DEBUG=1\r\n" : "")));
    ASSERT_TRUE(testutil::WriteFile(dir.Path("work/MAIL.PGP"),
                                    testutil::Text({"From: ann", "", "the decoded text"})));
    ASSERT_TRUE(testutil::WriteFile(dir.Path("keys.txt"), "Enter\nEnter\nEnter\n"));
    const Seen seen = RunWatched(
        dir.Path("bin/dravo"), kPhraseArgs,
        {"PATH=" + dir.Path("tools"), "TEMP=" + dir.Path("work"), "DOS_DRIVES=C=" + dir.path(),
         "TEXTUI_SCRIPT=" + dir.Path("keys.txt"), "TEXTUI_RECORD=" + dir.Path("record.txt")},
        dir.path(), dir.Path("tools"), dir.Path("work"), 1);
    ExpectKeptFromOthers(seen, name);
    const std::vector<fakepgp::Run> pgp = fakepgp::ReadLog(dir.Path("tools"));
    ASSERT_EQ(pgp.size(), 1u) << name;
    EXPECT_TRUE(Has(pgp[0].env, "PGPPASS=" + kPhrase)) << name;
    EXPECT_FALSE(Has(pgp[0].args, "Sesame")) << name;
    EXPECT_FALSE(Has({pgp[0].parent}, "Sesame")) << name;
    EXPECT_EQ(pgp[0].umask, "0077") << name;  // MAIL.TXT is the user's alone
    const std::vector<fakepgp::Run> viewer = fakepgp::ReadLog(dir.Path("viewer"));
    ASSERT_EQ(viewer.size(), 1u) << name;
    EXPECT_FALSE(Has(viewer[0].env, "PGPPASS")) << name;
    EXPECT_FALSE(Has(viewer[0].env, "Sesame")) << name;
    EXPECT_FALSE(Has({viewer[0].parent}, "Sesame")) << name;
    EXPECT_EQ(FilesHolding(dir.path(), "Sesame",
                           {"tools/fake_pgp.log", "viewer/fake_pgp.log", "bin/KELVO.CFG"}),
              std::vector<std::string>{})
        << name;
  }
}

// A program that dies while it holds the pass phrase leaves no core behind, where a program
// that holds none would.
TEST(SecretsE2eTest, NoCoreDumpWhileThePassPhraseIsHeld) {
  RoadTree tarno;
  ASSERT_TRUE(tarno.roadOk());
  ASSERT_TRUE(tarno.Reset());
  ASSERT_TRUE(tarno.Control("sleep_ms=5000\n"));
  ASSERT_TRUE(tarno.Put("bin/KELVO.CFG", "PROG=C:\\PGP\\PGP\r\nTARNO=C:\\TARNO\r\n"));
  ASSERT_TRUE(tarno.Put("keys.txt", "Enter\n"));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &old), 0);
  struct rlimit allowed = old;
  allowed.rlim_cur = allowed.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work"),
                                        "DOS_DRIVES=C=" + tarno.Path(""),
                                        "TEXTUI_SCRIPT=" + tarno.Path("keys.txt")};
  auto cores = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(tarno.Path("cwd"))) {
      if (entry.path().filename().string().rfind("core", 0) == 0) ++count;
    }
    return count;
  };
  // Kelvo without a pass phrase, then with one, each killed with SIGABRT while PGP runs.
  int coresWithout = -1;
  for (const bool phrase : {false, true}) {
    const int before = cores();
    testutil::Process kelvo(tarno.Path("bin/kelvo"), phrase ? kPhraseArgs : std::vector<std::string>{"x"},
                            env, tarno.Path("cwd"), false);
    const double start = testutil::MonotonicSeconds();
    const size_t runs = tarno.PgpRuns().size();
    while (tarno.PgpRuns().size() == runs && testutil::MonotonicSeconds() - start < 10) usleep(5000);
    kill(kelvo.pid(), SIGABRT);
    const int status = kelvo.Wait();
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    if (!phrase) {
      coresWithout = cores() - before;
    } else {
      EXPECT_EQ(cores() - before, 0) << "a core with the pass phrase in it";
    }
  }
  setrlimit(RLIMIT_CORE, &old);
  if (coresWithout == 0) {
    std::printf("this system writes no core files here; the limit was checked alone\n");
  }
}

// Links planted at every work file's name, pointing at a file of someone else's: the run
// replaces the links with files of its own and never writes through them.
TEST(SecretsE2eTest, LinksAtTheWorkFilesNamesAreNeverFollowed) {
  RoadTree tarno;
  ASSERT_TRUE(tarno.roadOk());
  ASSERT_TRUE(tarno.Reset());
  ASSERT_TRUE(tarno.Put("victim.txt", "not yours\r\n"));
  auto plant = [&](const std::string& name) {
    std::error_code ec;
    fs::remove(tarno.Path(name), ec);
    fs::create_symlink(tarno.Path("victim.txt"), tarno.Path(name), ec);
    return !ec;
  };
  for (const char* name : {"work/MAIL.IN", "work/MAIL.PGP", "tarno/TARMAIL.R$P",
                           "tarno/FORUMS/ALPHA.R$P", "tarno/FORUMS/BETA.R$P"}) {
    ASSERT_TRUE(plant(name)) << name;
  }
  testutil::RunResult run = tarno.Run(testutil::kRoadConfig, "", testutil::kRoadKeys);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(tarno.Bytes("victim.txt"), "not yours\r\n");
  EXPECT_NE(tarno.Bytes("tarno/TARMAIL.REP"), tarno.before().at("tarno/TARMAIL.REP"));
  EXPECT_NE(tarno.Bytes("tarno/FORUMS/ALPHA.REP"), tarno.before().at("tarno/FORUMS/ALPHA.REP"));

  // Dravo's MAIL.TXT, and its MAIL.PGP as a link: never read through.
  ASSERT_TRUE(testutil::InstallPrograms(tarno.Path("bin"), {"dravo"}));
  ASSERT_TRUE(tarno.Put("bin/KELVO.CFG", "TARNO=C:\\TARNO\r\nPROG=C:\\PGP\\PGP\r\nAPPEND=1\r\n"));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.MSG", ""));
  ASSERT_TRUE(tarno.Put("work/MAIL.PGP", testutil::Text({"From: ann", "", "text"})));
  ASSERT_TRUE(plant("work/MAIL.TXT"));
  testutil::RunResult dravo = testutil::RunProcess(
      tarno.Path("bin/dravo"), {"x"},
      {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work"), "DOS_DRIVES=C=" + tarno.Path("")},
      {.cwd = tarno.Path("cwd")});
  EXPECT_EQ(dravo.exitCode, 0) << dravo.err;
  EXPECT_EQ(tarno.Bytes("victim.txt"), "not yours\r\n");
  EXPECT_NE(tarno.Bytes("tarno/TARMAIL.MSG").find("text"), std::string::npos) << dravo.err;
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.MSG").find("not yours"), std::string::npos);
}

}  // namespace
