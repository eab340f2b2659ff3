// What PGP gets from both programs: the environment it sees (the pass phrase and PGP's
// directory, stripped or not), its arguments, and the process list of its caller. Each case
// runs the real programs and the child driver, which makes the same runs alone.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_pgp.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

enum class Caller { kKelvo, kDravo, kKelvoDriver, kDravoDriver };

struct CallerCase {
  const char* name;
  Caller caller;
  size_t pgpRuns;  // Kelvo: the listing (no mail to encrypt); Dravo: the decode and the view
} const kCallers[] = {
    {"kelvo", Caller::kKelvo, 1},
    {"dravo", Caller::kDravo, 2},
    {"driver as kelvo", Caller::kKelvoDriver, 2},  // the listing and one encryption
    {"driver as dravo", Caller::kDravoDriver, 1},
};

// Dravo's second run is its viewer (the fake PGP again), which never gets the pass phrase:
// only PGP needs it, and a viewer lets its user run commands (less: "!env").
bool IsViewerRun(Caller caller, size_t run) { return caller == Caller::kDravo && run == 1; }

Strings WithoutPassPhrase(Strings env) {
  std::erase_if(env, [](const std::string& entry) { return entry.starts_with("PGPPASS="); });
  return env;
}

// A variable that no child needs, long enough that stripping it leaves room for PGPPASS and
// PGPPATH even with no free room at all.
const std::string kFiller = "FILLER=" + std::string(100, 'f');

// One installation: the program in bin/ beside its KELVO.CFG, the fake PGP (which is also the
// viewer) with its key ring in pgp/, Tarno's files in host/, the work directory work/.
class Installation {
 public:
  explicit Installation(Caller caller) : caller_(caller) {
    ok_ = dir_.ok();
    for (const char* sub : {"bin", "pgp", "host", "work"}) {
      ok_ = ok_ && fs::create_directory(dir_.Path(sub));
    }
    const bool dravo = caller == Caller::kDravo || caller == Caller::kDravoDriver;
    program_ = dir_.Path(dravo ? "bin/dravo" : "bin/kelvo");
    std::error_code error;
    if (caller == Caller::kKelvo || caller == Caller::kDravo) {
      ok_ = ok_ && testutil::InstallPrograms(dir_.Path("bin"), {dravo ? "dravo" : "kelvo"});
    } else {
      ok_ = ok_ && fs::copy_file(KD_TEST_BIN_DIR "/child_driver", program_, error) &&
            chmod(program_.c_str(), 0755) == 0;
    }
    ok_ = ok_ && fakepgp::Install(dir_.Path("pgp")) && Put("pgp/PUBRING.PGP", "ring") &&
          Put("pgp/listing.txt", "pub   512/1A2B3C 1994/01/01  Some One <one@host>\r\n") &&
          fakepgp::WriteControl(dir_.Path("pgp"), "listing=listing.txt\n") &&
          Put("host/HOSTS.DB", testutil::HostRecordBytes(true, dir_.Path("host"))) &&
          Put("host/TARMAIL.REP", "") && Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\n") &&
          Put("bin/KELVO.CFG", "PROG=" + dir_.Path("pgp/pgp") + "\r\nTARNO=" + dir_.Path("host") +
                                   "\r\nTEMP=" + dir_.Path("work") +
                                   "\r\nLIST=" + dir_.Path("pgp/pgp") + "\r\n");
  }

  bool ok() const { return ok_; }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string PgpDirectory() const { return dir_.Path("pgp") + "/"; }
  bool Put(const std::string& name, const std::string& bytes) {
    return testutil::WriteFile(dir_.Path(name), bytes);
  }

  testutil::RunResult Run(const Strings& args, const Strings& env) {
    return testutil::RunProcess(program_, args, env, {.cwd = dir_.path()});
  }
  std::vector<fakepgp::Run> PgpRuns() const { return fakepgp::ReadLog(dir_.Path("pgp")); }
  const std::string& program() const { return program_; }

 private:
  testutil::TempDir dir_;
  Caller caller_;
  std::string program_;
  bool ok_ = false;
};

TEST(ChildEnvironmentE2e, PassPhraseReachesPgpInItsEnvironmentOnly) {
  for (const CallerCase& c : kCallers) {
    Installation tarno(c.caller);
    ASSERT_TRUE(tarno.ok()) << c.name;
    testutil::RunResult run =
        tarno.Run({"-p", "word1", "word2", "word3"}, {"PATH=/usr/bin:/bin", "TZ=UTC"});
    ASSERT_TRUE(run.started) << c.name << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err.find("environment"), std::string::npos) << c.name << ": " << run.err;

    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    ASSERT_EQ(runs.size(), c.pgpRuns) << c.name << ": " << run.err;
    for (size_t i = 0; i < runs.size(); ++i) {
      const fakepgp::Run& pgp = runs[i];
      const Strings env{"PATH=/usr/bin:/bin", "TZ=UTC", "PGPPASS=word1 word2 word3",
                        "PGPPATH=" + tarno.PgpDirectory()};
      EXPECT_EQ(pgp.env, IsViewerRun(c.caller, i) ? WithoutPassPhrase(env) : env)
          << c.name << ", run " << i;
      for (const std::string& arg : pgp.args) {
        for (const char* word : {"word1", "word2", "word3"}) {
          EXPECT_EQ(arg.find(word), std::string::npos) << c.name << ": argument " << arg;
        }
      }
      // The caller's own process list entry, as `ps` shows it, holds no word of it either.
      EXPECT_EQ(pgp.parent.find(tarno.program()), 0u) << c.name << ": " << pgp.parent;
      for (const char* word : {"word1", "word2", "word3"}) {
        EXPECT_EQ(pgp.parent.find(word), std::string::npos) << c.name << ": " << pgp.parent;
      }
      EXPECT_EQ(pgp.umask, "0077") << c.name;
      EXPECT_EQ(pgp.sigint, "default") << c.name;
      EXPECT_EQ(pgp.fds, "") << c.name;
    }
  }
}

TEST(ChildEnvironmentE2e, WhatPgpSeesWithAmpleRoomAndStripped) {
  struct EnvCase {
    const char* name;
    Strings env;  // besides PATH=/usr/bin:/bin and DOS_ENVFREE
    bool stripped;
    Strings expected;  // "%P" stands for the PGP directory the program found
  } const cases[] = {
      {"stripped",
       {"HOME=/root", "TZ=UTC", "LANG=C", "COMSPEC=/bin/cmd", "comspec=lower"},
       true,
       {"COMSPEC=/bin/cmd", "PATH=/usr/bin:/bin", "TZ=UTC", "PGPPASS=open sesame", "PGPPATH=%P"}},
      {"stripped, the user's PGPPATH kept in its place",
       {"HOME=/root", "PGPPATH=/home/u/.pgp/", "TZ=UTC", "PGPPASS=users own"},
       true,
       {"PATH=/usr/bin:/bin", "PGPPATH=/home/u/.pgp/", "TZ=UTC", "PGPPASS=open sesame"}},
      {"stripped, only PATH there",
       {"HOME=/root"},
       true,
       {"PATH=/usr/bin:/bin", "PGPPASS=open sesame", "PGPPATH=%P"}},
      {"ample",
       {"HOME=/root", "PGPPASS=users own", "TZ=UTC"},
       false,
       {"HOME=/root", "TZ=UTC", "PATH=/usr/bin:/bin", "DOS_ENVFREE=512", "PGPPASS=open sesame",
        "PGPPATH=%P"}},
      {"ample, the user's PGPPATH kept",
       {"PGPPATH=/home/u/.pgp/"},
       false,
       {"PGPPATH=/home/u/.pgp/", "PATH=/usr/bin:/bin", "DOS_ENVFREE=512", "PGPPASS=open sesame"}},
  };
  for (const CallerCase& c : kCallers) {
    for (const EnvCase& e : cases) {
      Installation tarno(c.caller);
      ASSERT_TRUE(tarno.ok()) << c.name;
      Strings env = e.env;
      // What stripping drops makes the room for PGPPASS and PGPPATH.
      if (e.stripped) env.push_back(kFiller);
      env.push_back("PATH=/usr/bin:/bin");
      env.push_back(e.stripped ? "DOS_ENVFREE=0" : "DOS_ENVFREE=512");
      testutil::RunResult run = tarno.Run({"-popen sesame"}, env);
      ASSERT_TRUE(run.started) << run.err;
      EXPECT_EQ(run.exitCode, 0) << c.name << ", " << e.name;
      EXPECT_EQ(run.err.find("environment"), std::string::npos) << c.name << ", " << e.name;
      Strings expected;
      for (std::string entry : e.expected) {
        if (entry.ends_with("%P")) entry = entry.substr(0, entry.size() - 2) + tarno.PgpDirectory();
        expected.push_back(entry);
      }
      std::vector<fakepgp::Run> runs = tarno.PgpRuns();
      ASSERT_EQ(runs.size(), c.pgpRuns) << c.name << ", " << e.name << ": " << run.err;
      for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].env, IsViewerRun(c.caller, i) ? WithoutPassPhrase(expected) : expected)
            << c.name << ", " << e.name << ", run " << i;
      }
    }
  }
}

TEST(ChildEnvironmentE2e, NoPassPhraseMeansNoPgpPassEvenIfTheUserHasOne) {
  for (const CallerCase& c : kCallers) {
    for (const char* room : {"DOS_ENVFREE=512", "DOS_ENVFREE=0"}) {
      Installation tarno(c.caller);
      ASSERT_TRUE(tarno.ok()) << c.name;
      testutil::RunResult run =
          tarno.Run({"x"}, {"PGPPASS=users own", kFiller, "PATH=/usr/bin:/bin", room});
      ASSERT_TRUE(run.started) << run.err;
      EXPECT_EQ(run.exitCode, 0) << c.name;
      std::vector<fakepgp::Run> runs = tarno.PgpRuns();
      ASSERT_EQ(runs.size(), c.pgpRuns) << c.name << ", " << room << ": " << run.err;
      for (const fakepgp::Run& pgp : runs) {
        EXPECT_FALSE(fakepgp::EnvValue(pgp, "PGPPASS")) << c.name << ", " << room;
        std::string path;
        EXPECT_TRUE(fakepgp::EnvValue(pgp, "PGPPATH", &path)) << c.name << ", " << room;
        EXPECT_EQ(path, tarno.PgpDirectory()) << c.name << ", " << room;
      }
    }
  }
}

}  // namespace
