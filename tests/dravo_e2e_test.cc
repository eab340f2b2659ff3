// Dravo's whole run with a fake PGP and a fake viewer that record what they were given: the
// decode, the view or the append, and which work files are left.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"
#include "tests/tmux_session.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

// The runs a fake program logged, each as its lines ("arg 1 ...", "stdin_tty 1", ...).
std::vector<std::vector<std::string>> LoggedRuns(const std::string& logPath) {
  std::vector<std::vector<std::string>> runs;
  std::string text;
  if (!testutil::ReadFileBytes(logPath, &text)) return runs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "run") {
      runs.emplace_back();
    } else if (line != "end" && !runs.empty()) {
      runs.back().push_back(line);
    }
  }
  return runs;
}

// The lines of a logged run that begin with `prefix`.
std::vector<std::string> Lines(const std::vector<std::string>& run, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : run) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Dravo installed beside its KELVO.CFG, the fake PGP as "pgp" and the fake viewer as "list"
// on PATH, Tarno's host directory and the work directory.
class DravoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    for (const char* sub : {"bin", "tools", "host", "work"}) fs::create_directories(Path(sub));
    ASSERT_TRUE(testutil::InstallPrograms(Path("bin"), {"dravo"}));
    Copy(KD_TEST_BIN_DIR "/fake_pgp", Path("tools/pgp"));
    Copy(KD_TEST_BIN_DIR "/fake_viewer", Path("tools/list"));
    Put("host/HOSTS.DB",
        testutil::HostRecordBytes(false, "") + testutil::HostRecordBytes(true, "C:\\HOST"));
    Config("");
  }

  void Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << from << ": " << error.message();
  }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(testutil::WriteFile(Path(name), bytes)) << name;
  }
  std::string Get(const std::string& name) const {
    std::string bytes;
    return testutil::ReadFileBytes(Path(name), &bytes) ? bytes : "<none>";
  }
  // KELVO.CFG: Tarno's directory and the viewer, then `more`.
  void Config(const std::string& more) {
    Put("bin/KELVO.CFG", "TARNO=C:\\HOST\r\nLIST=LIST.COM\r\n" + more);
  }

  std::vector<std::string> Environment() const {
    return {"PATH=" + Path("tools"), "TEMP=" + Path("work"), "DOS_DRIVES=C=" + dir_.path()};
  }

  testutil::RunResult Run(std::vector<std::string> args = {"x"},
                          const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> env = Environment();
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    return testutil::RunProcess(Path("bin/dravo"), args, env, {.cwd = dir_.path()});
  }

  // Has the fake PGP run `script`, a shell script, once it is done: someone else acting while
  // PGP runs. `control` goes into fake_pgp.ctl with it.
  void Hook(const std::string& script, const std::string& control) {
    Put("tools/hook.sh", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + script);
    chmod(Path("tools/hook.sh").c_str(), 0755);
    Put("tools/fake_pgp.ctl", control + "hook=hook.sh\n");
  }

  std::vector<std::vector<std::string>> PgpRuns() const {
    return LoggedRuns(Path("tools/fake_pgp.log"));
  }
  std::vector<std::vector<std::string>> ViewerRuns() const {
    return LoggedRuns(Path("tools/fake_viewer.log"));
  }

  testutil::TempDir dir_;
};

TEST_F(DravoRun, DecodesShowsAndDeletesBothWorkFiles) {
  Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
  Put("tools/decoded.txt", "Dear Jane,\nthe plain text.\n");
  Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
  testutil::RunResult run = Run({"-p", "my", "phrase"});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");

  // PGP: the filled template, the pass phrase in the environment only.
  auto pgp = PgpRuns();
  ASSERT_EQ(pgp.size(), 1u);
  EXPECT_EQ(
      Lines(pgp[0], "arg "),
      (std::vector<std::string>{"arg 0 " + Path("tools/pgp"), "arg 1 " + Path("work/MAIL.PGP"),
                                "arg 2 -o", "arg 3 " + Path("work/MAIL.TXT")}));
  EXPECT_EQ(Lines(pgp[0], "env PGPPASS="), (std::vector<std::string>{"env PGPPASS=my phrase"}));

  // The viewer: the MAIL.TXT path, while MAIL.TXT still held the decoded text.
  auto viewer = ViewerRuns();
  ASSERT_EQ(viewer.size(), 1u);
  EXPECT_EQ(Lines(viewer[0], "arg "), (std::vector<std::string>{"arg 0 " + Path("tools/list"),
                                                                "arg 1 " + Path("work/MAIL.TXT")}));
  EXPECT_EQ(Lines(viewer[0], "shown "),
            (std::vector<std::string>{"shown Dear Jane,%0D%0Athe plain text.%0D%0A"}));

  EXPECT_FALSE(fs::exists(Path("work/MAIL.PGP")));
  EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
}

TEST_F(DravoRun, EachOutcomeOfTheDecodeAndTheView) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool directoryMailPgp;  // a directory named MAIL.PGP instead of the file
    bool mailPgp;           // the macro wrote MAIL.PGP
    std::string pgpControl;
    std::string viewerExit;  // fake_viewer.exit, "" for none
    std::string messages;    // "%W" for the work directory, "%T" for the tools
    size_t pgpRuns, viewerRuns;
    bool filesKept;
  };
  const std::vector<Case> cases = {
      {"no parameter", {}, false, true, "", "", "", 0, 0, true},
      {"MAIL.PGP absent",
       {"x"},
       false,
       false,
       "",
       "",
       "Dravo Warning: Message file / %W/MAIL.PGP / not found. / Nothing to process.\n",
       0,
       0,
       false},
      {"a directory named MAIL.PGP",
       {"x"},
       true,
       false,
       "",
       "",
       "Dravo Warning: Message file / %W/MAIL.PGP / not found. / Nothing to process.\n",
       0,
       0,
       false},
      {"PGP returns 1 but decodes",
       {"x"},
       false,
       true,
       "exit=1\n",
       "",
       "Dravo Warning: Program %T/pgp / returned exit code 1\n",
       1,
       1,
       false},
      {"PGP writes no MAIL.TXT",
       {"x"},
       false,
       true,
       "decode=none\nexit=2\n",
       "",
       "Dravo Warning: Program %T/pgp / returned exit code 2\n",
       1,
       0,
       true},
      {"the viewer returns 3",
       {"x"},
       false,
       true,
       "",
       "3",
       "Dravo Error: Program %T/list / returned exit code 3\n",
       1,
       1,
       false},
  };
  for (const Case& c : cases) {
    fs::remove_all(Path("work"));
    fs::create_directories(Path("work"));
    for (const char* log : {"tools/fake_pgp.log", "tools/fake_viewer.log", "tools/fake_pgp.ctl",
                            "tools/fake_viewer.exit"}) {
      fs::remove(Path(log));
    }
    if (c.mailPgp) Put("work/MAIL.PGP", "encrypted\r\n");
    if (c.directoryMailPgp) fs::create_directories(Path("work/MAIL.PGP"));
    if (!c.pgpControl.empty()) Put("tools/fake_pgp.ctl", c.pgpControl);
    if (!c.viewerExit.empty()) Put("tools/fake_viewer.exit", c.viewerExit);

    testutil::RunResult run = Run(c.args);
    ASSERT_TRUE(run.started) << c.name << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    std::string messages = c.messages;
    for (auto [mark, value] :
         {std::pair<std::string, std::string>{"%W", Path("work")}, {"%T", Path("tools")}}) {
      for (size_t at; (at = messages.find(mark)) != std::string::npos;) {
        messages.replace(at, 2, value);
      }
    }
    if (c.args.empty()) {
      EXPECT_NE(run.err.find("Dravo Information: Dravo 1.0a"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(run.err, messages) << c.name;
    }
    EXPECT_EQ(PgpRuns().size(), c.pgpRuns) << c.name;
    EXPECT_EQ(ViewerRuns().size(), c.viewerRuns) << c.name;
    EXPECT_EQ(fs::is_regular_file(Path("work/MAIL.PGP")), c.mailPgp && c.filesKept) << c.name;
    EXPECT_EQ(fs::is_directory(Path("work/MAIL.PGP")), c.directoryMailPgp) << c.name;
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT"))) << c.name;
  }
}

TEST_F(DravoRun, DebugShowsTheCommandLineAndPausesAfterPgpOnly) {
  Config("DEBUG=Y\r\n");
  Put("work/MAIL.PGP", "encrypted\r\n");
  double start = Seconds();
  testutil::RunResult run = Run();
  double elapsed = Seconds() - start;
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  // The window cuts the command line, the last line of the message, after 69 characters.
  std::string line =
      Path("tools/pgp") + " " + Path("work/MAIL.PGP") + " -o " + Path("work/MAIL.TXT");
  EXPECT_EQ(run.err, "Dravo Information: Command line to PGP: / " + line.substr(0, 69) + " / " +
                         line.substr(69) + "\n");
  // One pause of two seconds, after PGP; none after the viewer.
  EXPECT_GE(elapsed, 2.0);
  EXPECT_LT(elapsed, 3.9);
  EXPECT_EQ(ViewerRuns().size(), 1u);
}

// MAIL.PGP stays for another try; the plain text PGP made goes with the run that ends.
TEST_F(DravoRun, AProgramThatCannotStartEndsTheRunAndKeepsMailPgp) {
  struct Case {
    const char* name;
    const char* broken;  // made a plain file that cannot be run
    const char* message;
  };
  const Case cases[] = {
      {"PGP", "tools/pgp", "Dravo Error: Error 5 while calling / %P\n"},
      {"the viewer", "tools/list", "Dravo Error: Error 5 while calling / %P\n"},
  };
  for (const Case& c : cases) {
    Put("work/MAIL.PGP", "encrypted\r\n");
    chmod(Path(c.broken).c_str(), 0644);
    testutil::RunResult run = Run();
    ASSERT_TRUE(run.started) << c.name << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    std::string message = c.message;
    message.replace(message.find("%P"), 2, Path(c.broken));
    EXPECT_EQ(run.err, message) << c.name;
    EXPECT_TRUE(fs::exists(Path("work/MAIL.PGP"))) << c.name;
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT"))) << c.name;
    chmod(Path(c.broken).c_str(), 0755);
    fs::remove(Path("work/MAIL.TXT"));
  }
  EXPECT_EQ(PgpRuns().size(), 1u);
}

TEST_F(DravoRun, APgpCommandLineTooLongToHoldWholeIsNeverRun) {
  // With the program path in front the line passes 255 characters: cut, it could decode to
  // another file, so it is refused as a start that failed.
  Config("DECODE=%i -o %o --comment " + std::string(200, 'c') + "\r\n");
  Put("work/MAIL.PGP", "encrypted\r\n");
  testutil::RunResult run = Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Dravo Error: Error 87 while calling / " + Path("tools/pgp") + "\n");
  EXPECT_EQ(PgpRuns().size(), 0u);
  EXPECT_TRUE(fs::exists(Path("work/MAIL.PGP")));
}

TEST_F(DravoRun, AppendAddsTheHeaderLinesAndTheDecodedTextToTarmailMsg) {
  // No LIST key: with APPEND on no viewer is needed.
  Put("bin/KELVO.CFG", "TARNO=C:\\HOST\r\nAPPEND=Y\r\n");
  fs::remove(Path("tools/list"));
  Put("host/tarmail.msg", "Earlier message\r\n\x1A");
  Put("work/MAIL.PGP",
      "From: Joe\r\nTo: Jane\r\n\r\n-----BEGIN PGP MESSAGE-----\r\nhIwD\r\n"
      "-----END PGP MESSAGE-----\r\n");
  Put("tools/decoded.txt", "Dear Jane,\r\nthe plain text.\r\n");
  Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
  testutil::RunResult run = Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Get("host/tarmail.msg"),
            "Earlier message\r\nFrom: Joe\r\nTo: Jane\r\n\r\nDear Jane,\r\nthe plain text.\r\n");
  // Appended to the file that matched, with no twin beside it.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Path("host"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HOSTS.DB", "tarmail.msg"}));
  EXPECT_FALSE(fs::exists(Path("work/MAIL.PGP")));
  EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
  EXPECT_EQ(ViewerRuns().size(), 0u);
}

// An append that fails leaves MAIL.PGP, the only copy of the message, for the next run, which
// delivers it; the plain text goes. TARMAIL.MSG is never created.
TEST_F(DravoRun, AFailedAppendKeepsMailPgpForTheNextRun) {
  struct Case {
    const char* name;
    bool incoming;     // TARMAIL.MSG exists
    bool activeHost;   // HOSTS.DB has an active host
    const char* faults;  // DOS_FAULTS
    std::string message;
  };
  const std::string earlier = "Earlier message\r\n";
  const Case cases[] = {
      {"no TARMAIL.MSG", false, true, "",
       "Dravo Error: Unable to append to message file / C:\\HOST\\TARMAIL.MSG\n"},
      {"no active host", true, false, "",
       "Dravo Error: Tarno host file / C:\\HOST\\HOSTS.DB / is not accessible.\n"},
      {"a disk that fills", true, true, "write:2:101",
       "Dravo Error: Error 101 while writing to message file / " + Path("work/MAIL.TXT") + "\n"},
  };
  Config("APPEND=Y\r\n");
  Put("tools/decoded.txt", "Dear Jane,\r\n");
  Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("host/TARMAIL.MSG"));
    if (c.incoming) Put("host/TARMAIL.MSG", earlier);
    Put("host/HOSTS.DB", testutil::HostRecordBytes(c.activeHost, "C:\\HOST"));
    Put("work/MAIL.PGP", "From: Joe\r\n");
    std::vector<std::string> faults;
    if (*c.faults != '\0') faults.push_back(std::string("DOS_FAULTS=") + c.faults);
    testutil::RunResult run = Run({"x"}, faults);
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(Get("host/TARMAIL.MSG"), c.incoming ? earlier : "<none>");
    EXPECT_EQ(Get("work/MAIL.PGP"), "From: Joe\r\n");
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));

    // Once what failed is put right, the next run delivers the message.
    Put("host/TARMAIL.MSG", earlier);
    Put("host/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\HOST"));
    run = Run();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Get("host/TARMAIL.MSG"), earlier + "From: Joe\r\n\r\nDear Jane,\r\n");
    EXPECT_FALSE(fs::exists(Path("work/MAIL.PGP")));
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
  }
}

// A 0x1A in the decoded text would end TARMAIL.MSG's text for Tarno: it is left out, and
// everything after it goes in.
TEST_F(DravoRun, TheTextAfterA0x1AInTheDecodedTextIsAppendedToo) {
  Config("APPEND=Y\r\n");
  Put("host/TARMAIL.MSG", "Earlier message\r\n");
  Put("work/MAIL.PGP", "From: Joe\r\n");
  Put("tools/decoded.txt", "before\x1a" "AFTER the mark\r\nand a line more\r\n\x1a");
  Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
  testutil::RunResult run = Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Get("host/TARMAIL.MSG"),
            "Earlier message\r\nFrom: Joe\r\n\r\nbeforeAFTER the mark\r\nand a line more\r\n");
}

// In a shared TEMP anyone may put a MAIL.PGP there, or a link by that name: it is never
// decoded (that would pass their text off as a message to the user) and never deleted.
// Another user's file is made with chown, so that case needs root, as CI runs.
TEST_F(DravoRun, AMailPgpNotTheUsersOwnIsNeitherDecodedNorDeleted) {
  Put("host/TARMAIL.MSG", "Earlier message\r\n");
  Put("elsewhere.pgp", "encrypted\r\n");
  for (bool link : {true, false}) {
    if (!link && geteuid() != 0) continue;
    for (bool append : {true, false}) {
      SCOPED_TRACE(std::string(link ? "a link" : "another user's") + (append ? ", append" : ""));
      Config(append ? "APPEND=Y\r\n" : "");
      fs::remove(Path("work/MAIL.PGP"));
      if (link) {
        fs::create_symlink(Path("elsewhere.pgp"), Path("work/MAIL.PGP"));
      } else {
        Put("work/MAIL.PGP", "encrypted\r\n");
        ASSERT_EQ(chown(Path("work/MAIL.PGP").c_str(), 65534, 65534), 0);
      }
      testutil::RunResult run = Run();
      ASSERT_TRUE(run.started) << run.err;
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "Dravo Error: Unable to access temporary message file / " +
                             Path("work/MAIL.PGP") + "\n");
      EXPECT_EQ(PgpRuns().size(), 0u);
      EXPECT_EQ(ViewerRuns().size(), 0u);
      EXPECT_EQ(fs::is_symlink(Path("work/MAIL.PGP")), link);
      EXPECT_EQ(Get("work/MAIL.PGP"), "encrypted\r\n");
      EXPECT_EQ(Get("elsewhere.pgp"), "encrypted\r\n");
      EXPECT_EQ(Get("host/TARMAIL.MSG"), "Earlier message\r\n");
    }
  }
}

// Someone sharing TEMP makes MAIL.TXT while PGP runs, so that PGP cannot put its own in place
// and fails. Their text is neither shown nor appended under the sender's header lines, and
// MAIL.PGP, not delivered, stays. The file is theirs (chown, as root) or a link of theirs.
TEST_F(DravoRun, AMailTxtPlantedWhilePgpRunsIsNeitherShownNorAppended) {
  Put("elsewhere.txt", "their text\r\n");
  const std::string text = Path("work/MAIL.TXT");
  for (bool link : {true, false}) {
    if (!link && geteuid() != 0) continue;
    for (bool append : {true, false}) {
      SCOPED_TRACE(std::string(link ? "a link" : "another user's") + (append ? ", append" : ""));
      Config(append ? "APPEND=Y\r\n" : "");
      Put("host/TARMAIL.MSG", "Earlier message\r\n");
      Put("work/MAIL.PGP", "From: Bob Baker\r\n-----BEGIN PGP MESSAGE-----\r\n");
      fs::remove(text);
      Hook(link ? "ln -s '" + Path("elsewhere.txt") + "' '" + text + "'\n"
                : "printf 'their text\\r\\n' > '" + text + "'\nchown 65534 '" + text + "'\n",
           "decode=none\nexit=1\n");
      fs::remove(Path("tools/fake_viewer.log"));
      testutil::RunResult run = Run();
      ASSERT_TRUE(run.started) << run.err;
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "Dravo Warning: Program " + Path("tools/pgp") +
                             " / returned exit code 1\n"
                             "Dravo Error: Unable to access decrypted message file / " +
                             text + "\n");
      EXPECT_EQ(Get("host/TARMAIL.MSG"), "Earlier message\r\n");
      EXPECT_EQ(ViewerRuns().size(), 0u);
      EXPECT_EQ(Get("work/MAIL.PGP"), "From: Bob Baker\r\n-----BEGIN PGP MESSAGE-----\r\n");
      EXPECT_EQ(Get("work/MAIL.TXT"), "their text\r\n");
      EXPECT_EQ(Get("elsewhere.txt"), "their text\r\n");
    }
  }
}

// The only MAIL.TXT Dravo reads is the one PGP writes in this run: one left from before (or
// put there by someone sharing TEMP) is removed first, so a PGP that fails adds nothing.
TEST_F(DravoRun, AMailTxtFromBeforeIsNeverTakenForPgpsOutput) {
  for (bool append : {true, false}) {
    SCOPED_TRACE(append ? "append" : "view");
    Config(append ? "APPEND=Y\r\n" : "");
    Put("host/TARMAIL.MSG", "Earlier message\r\n");
    Put("work/MAIL.PGP", "encrypted\r\n");
    Put("work/MAIL.TXT", "planted text\r\n");
    Put("tools/fake_pgp.ctl", "decode=none\nexit=1\n");
    fs::remove(Path("tools/fake_viewer.log"));
    testutil::RunResult run = Run();
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Dravo Warning: Program " + Path("tools/pgp") + " / returned exit code 1\n");
    EXPECT_EQ(Get("host/TARMAIL.MSG"), "Earlier message\r\n");
    EXPECT_EQ(ViewerRuns().size(), 0u);
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
    EXPECT_EQ(Get("work/MAIL.PGP"), "encrypted\r\n");  // kept for another try
  }
}

// A MAIL.TXT that cannot be removed (another user's, say; here a directory that is not empty)
// would be read as PGP's output: nothing runs, and the work directory is reported.
TEST_F(DravoRun, AMailTxtThatCannotBeRemovedStopsTheRunBeforePgp) {
  Config("APPEND=Y\r\n");
  Put("host/TARMAIL.MSG", "Earlier message\r\n");
  Put("work/MAIL.PGP", "encrypted\r\n");
  fs::create_directories(Path("work/MAIL.TXT"));
  Put("work/MAIL.TXT/theirs", "planted text\r\n");
  testutil::RunResult run = Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "Dravo Error: Temporary work directory / " + Path("work") + "/ / is invalid.\n");
  EXPECT_EQ(PgpRuns().size(), 0u);
  EXPECT_EQ(Get("host/TARMAIL.MSG"), "Earlier message\r\n");
  EXPECT_EQ(Get("work/MAIL.PGP"), "encrypted\r\n");
  EXPECT_EQ(Get("work/MAIL.TXT/theirs"), "planted text\r\n");
}

// A disk that fills while the block goes in leaves TARMAIL.MSG byte for byte as it was (after
// the end mark's cut), and message 18 says so.
TEST_F(DravoRun, ADiskThatFillsDuringTheAppendLeavesTarmailMsgAsItWas) {
  Config("APPEND=Y\r\n");
  const std::string earlier = "Earlier message\r\nwith two lines\r\n";
  std::string decoded;
  for (int i = 0; i < 3000; ++i) decoded += "Line " + std::to_string(i) + " of the plain text.\n";
  Put("tools/decoded.txt", decoded);
  Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
  // The first write fault hits a header line, the others lines of the text, one after the
  // file's buffer has gone to the disk.
  for (const char* faults : {"write:2:101", "write:40:101", "write:2900:101"}) {
    SCOPED_TRACE(faults);
    Put("host/TARMAIL.MSG", earlier + "\x1A");
    Put("work/MAIL.PGP", "From: Joe\r\nTo: Jane\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n");
    testutil::RunResult run = Run({"x"}, {std::string("DOS_FAULTS=") + faults});
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Dravo Error: Error 101 while writing to message file / " +
                           Path("work/MAIL.TXT") + "\n");
    EXPECT_EQ(Get("host/TARMAIL.MSG"), earlier);
    EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
    EXPECT_TRUE(fs::exists(Path("work/MAIL.PGP")));
  }
}

// KELVO.CFG written by a POSIX editor (LF alone) or an old Mac's (CR alone) gives the same
// settings as one with CR LF; the decoded text, with LF line ends and a line longer than
// Tarno's lines, goes in whole.
TEST_F(DravoRun, AConfigurationWithLfLineEndsGivesTheSameSettings) {
  const std::string longLine(300, 'w');
  Put("tools/decoded.txt", "Dear Jane,\n" + longLine + "\nbye\n");
  const std::string appended = "Earlier\r\nFrom: Joe\r\n\r\nDear Jane,\r\n" +
                               longLine.substr(0, 255) + "\r\n" + longLine.substr(255) +
                               "\r\nbye\r\n";
  for (const char* ends : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(ends)));
    Put("bin/KELVO.CFG", std::string("; the decoder's settings") + ends + "TARNO=C:\\HOST" + ends +
                             "APPEND=Y" + ends + "DEBUG=N" + ends);
    Put("host/TARMAIL.MSG", "Earlier\r\n");
    Put("work/MAIL.PGP", "From: Joe\r\n");
    Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
    testutil::RunResult run = Run();
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Get("host/TARMAIL.MSG"), appended);
    EXPECT_EQ(ViewerRuns().size(), 0u);
  }
}

// Without PROG, and with LIST=LIST.COM, both programs are looked for beside Dravo and on PATH:
// a "pgp" or "list" planted in the current directory is never run.
TEST_F(DravoRun, ProgramsPlantedInTheCurrentDirectoryAreNotRun) {
  Copy(KD_TEST_BIN_DIR "/fake_pgp", Path("pgp"));
  Copy(KD_TEST_BIN_DIR "/fake_viewer", Path("list"));
  Put("work/MAIL.PGP", "encrypted\r\n");
  testutil::RunResult run = Run({"-p", "secret"});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(PgpRuns().size(), 1u);
  EXPECT_EQ(ViewerRuns().size(), 1u);
  EXPECT_FALSE(fs::exists(Path("fake_pgp.log")));
  EXPECT_FALSE(fs::exists(Path("fake_viewer.log")));
}

// With a blank in TEMP and in the directory of PGP and the viewer, every path reaches them as
// one argument, and nothing but the work files is touched.
TEST_F(DravoRun, BlanksInTempAndTheProgramsDirectoryBreakNothing) {
  fs::create_directories(Path("my tools"));
  fs::create_directories(Path("my work"));
  Copy(KD_TEST_BIN_DIR "/fake_pgp", Path("my tools/pgp"));
  Copy(KD_TEST_BIN_DIR "/fake_viewer", Path("my tools/list"));
  Put("my", "unrelated");
  Put("my work/MAIL.PGP", "encrypted\r\n");
  Config("PROG=" + Path("my tools/pgp") + "\r\n");
  auto before = testutil::SnapshotTree(dir_.path());
  testutil::RunResult run = testutil::RunProcess(
      Path("bin/dravo"), {"x"},
      {"PATH=" + Path("my tools"), "TEMP=" + Path("my work"), "DOS_DRIVES=C=" + dir_.path()},
      {.cwd = dir_.path()});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err, "");
  auto pgp = LoggedRuns(Path("my tools/fake_pgp.log"));
  ASSERT_EQ(pgp.size(), 1u);
  EXPECT_EQ(Lines(pgp[0], "arg "),
            (std::vector<std::string>{"arg 0 " + Path("my tools/pgp"),
                                      "arg 1 " + Path("my work/MAIL.PGP"), "arg 2 -o",
                                      "arg 3 " + Path("my work/MAIL.TXT")}));
  auto viewer = LoggedRuns(Path("my tools/fake_viewer.log"));
  ASSERT_EQ(viewer.size(), 1u);
  EXPECT_EQ(Lines(viewer[0], "arg "),
            (std::vector<std::string>{"arg 0 " + Path("my tools/list"),
                                      "arg 1 " + Path("my work/MAIL.TXT")}));
  EXPECT_EQ(Lines(viewer[0], "shown "), (std::vector<std::string>{"shown encrypted%0D%0A"}));
  auto after = testutil::SnapshotTree(dir_.path());
  for (const char* made : {"my tools/fake_pgp.log", "my tools/fake_viewer.log"}) after.erase(made);
  before.erase("my work/MAIL.PGP");  // decoded, then deleted with MAIL.TXT
  EXPECT_EQ(after, before);
}

// A path too wide for the message window goes on over a further line of it, and reads whole
// in the line that an unattended run writes to standard error.
TEST_F(DravoRun, AWorkFilePathTooWideForTheWindowIsShownWhole) {
  const size_t base = Path("work/").size();
  ASSERT_LT(base, 60u);
  const std::string work = Path("work/" + std::string(78 - base - 9, 'd'));
  fs::create_directories(work);
  const std::string mailPgp = work + "/MAIL.PGP";
  ASSERT_EQ(mailPgp.size(), 78u);
  testutil::RunResult run =
      testutil::RunProcess(Path("bin/dravo"), {"x"},
                           {"PATH=" + Path("tools"), "TEMP=" + work, "DOS_DRIVES=C=" + dir_.path()},
                           {.cwd = dir_.path()});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err,
            "Dravo Warning: Message file / " + mailPgp + " / not found. / Nothing to process.\n");
}

// The core files in `dir`.
std::vector<std::string> Cores(const std::string& dir) {
  std::vector<std::string> cores;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "core" || name.starts_with("core.")) cores.push_back(name);
  }
  return cores;
}

// Holding a pass phrase, Dravo leaves no core dump when it dies, which would hold the phrase
// for anyone who can read the directory. Without one, the same death dumps core, which shows
// that this system writes cores where the test looks.
TEST_F(DravoRun, NoCoreDumpHoldsThePassPhrase) {
  std::string pattern;
  testutil::ReadFileBytes("/proc/sys/kernel/core_pattern", &pattern);
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos) {
    GTEST_SKIP() << "cores do not go to the current directory here: " << pattern;
  }
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < (64u << 20)) {
    GTEST_SKIP() << "the core size limit cannot be raised";
  }
  struct rlimit raised = old;
  raised.rlim_cur = old.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &raised), 0);
  Put("tools/fake_pgp.ctl", "kill_parent=6\nsleep_ms=200\n");
  std::vector<std::string> found[2];
  for (int withPass = 0; withPass < 2; ++withPass) {
    for (const std::string& core : Cores(dir_.path())) fs::remove(Path(core));
    Put("work/MAIL.PGP", "encrypted\r\n");
    testutil::RunResult run = Run(withPass ? std::vector<std::string>{"-p", "core secret"}
                                           : std::vector<std::string>{"x"});
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.signal, SIGABRT);
    found[withPass] = Cores(dir_.path());
  }
  setrlimit(RLIMIT_CORE, &old);
  if (found[0].empty()) GTEST_SKIP() << "this system wrote no core for Dravo without a pass phrase";
  EXPECT_EQ(found[1], std::vector<std::string>{});
}

TEST_F(DravoRun, TheViewerGetsTheTerminalInItsNormalModes) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Put("work/MAIL.PGP", "encrypted\r\n");
  // PGP's status 1 brings up a message window first, so the console holds the terminal in its
  // own modes when the viewer is started.
  Put("tools/fake_pgp.ctl", "exit=1\n");
  std::string command = "env -i TERM=screen";
  for (const std::string& variable : Environment()) command += " '" + variable + "'";
  command += " '" + Path("bin/dravo") + "' x; echo \"exit $?\" > '" + Path("done") + "'";

  testsupport::TmuxSession tmux(dir_, command);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitToShow("returned exit code 1")) << "no message window; the pane shows:\n"
                                                       << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(Path("done")); }))
      << "Dravo did not end; the pane shows:\n"
      << tmux.Screen();
  EXPECT_EQ(Get("done"), "exit 0\n");

  auto viewer = ViewerRuns();
  ASSERT_EQ(viewer.size(), 1u);
  EXPECT_EQ(Lines(viewer[0], "arg 1 "),
            (std::vector<std::string>{"arg 1 " + Path("work/MAIL.TXT")}));
  EXPECT_EQ(Lines(viewer[0], "stdin_tty "), (std::vector<std::string>{"stdin_tty 1"}));
  EXPECT_EQ(Lines(viewer[0], "stdout_tty "), (std::vector<std::string>{"stdout_tty 1"}));
  EXPECT_EQ(Lines(viewer[0], "modes "), (std::vector<std::string>{"modes cooked"}));
  EXPECT_FALSE(fs::exists(Path("work/MAIL.PGP")));
  EXPECT_FALSE(fs::exists(Path("work/MAIL.TXT")));
}

// Asking for help shows the usage window and nothing else: no PGP run, MAIL.PGP and MAIL.TXT
// left as they were, although everything for a decode is in place.
TEST_F(DravoRun, AskingForHelpDecodesNothing) {
  for (const char* help : {"--help", "-h", "/?"}) {
    Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
    Put("tools/decoded.txt", "Dear Jane,\n");
    Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
    testutil::RunResult run = Run({help});
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << help;
    EXPECT_EQ(run.err.rfind("Dravo Information: Dravo 1.0a / ", 0), 0u) << help << ": " << run.err;
    EXPECT_TRUE(PgpRuns().empty()) << help;
    EXPECT_EQ(Get("work/MAIL.PGP"), "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n") << help;
    EXPECT_EQ(Get("work/MAIL.TXT"), "<none>") << help;
  }
  // The same with a word more is a run.
  testutil::RunResult run = Run({"--help", "x"});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(PgpRuns().size(), 1u);
  EXPECT_EQ(Get("work/MAIL.PGP"), "<none>");
}

// Whoever can change KELVO.CFG chooses the program that gets the pass phrase: Dravo refuses
// such a file before it runs anything. Root reads any file, so the test sets modes and owners
// and checks the decision, never a failure to open.
TEST_F(DravoRun, AConfigThatOthersCanChangeIsRefusedAndOneWhosePassOthersCanReadIsUsed) {
  const bool root = geteuid() == 0;
  const std::string config = Path("bin/KELVO.CFG");
  const std::string refused = "Dravo Error: KELVO.CFG / " + config +
                              " / can be changed by other users. / Make it writable by you alone.\n";
  const std::string warned =
      "Dravo Warning: KELVO.CFG / " + config + " / holds a pass phrase that others can read.\n";
  // Group 0 is root's private group; 65534 (nogroup) is the primary group of nobody.
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool needsRoot;
    std::string more;  // KELVO.CFG's lines after TARNO and LIST
    std::string err;
  } const cases[] = {
      {"0666", 0666, 0, 0, false, "", refused},
      {"0664, a group with another member", 0664, 0, 65534, true, "", refused},
      {"0600, owned by another user", 0600, 65534, 0, true, "", refused},
      {"0664, the user's private group", 0664, 0, 0, true, "PASS=pw\r\n", warned},
      {"0660, the user's private group", 0660, 0, 0, true, "PASS=pw\r\n", ""},
      {"0644 with PASS=", 0644, 0, 0, false, "PASS=pw\r\n", warned},
      {"0644 without PASS=", 0644, 0, 0, false, "", ""},
      {"0600 with PASS=", 0600, 0, 0, false, "PASS=pw\r\n", ""},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    Config(c.more);
    if (root) {
      ASSERT_EQ(chown(config.c_str(), c.owner, c.group), 0) << c.name;
    }
    ASSERT_EQ(chmod(config.c_str(), c.mode), 0) << c.name;
    fs::remove(Path("tools/fake_pgp.log"));
    Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
    testutil::RunResult run = Run();
    ASSERT_TRUE(run.started) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    auto pgp = PgpRuns();
    if (c.err == refused) {
      // Nothing ran, and the message waits for a run with a file of the user's own.
      EXPECT_EQ(pgp.size(), 0u) << c.name;
      EXPECT_EQ(Get("work/MAIL.PGP"), "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n") << c.name;
    } else {
      ASSERT_EQ(pgp.size(), 1u) << c.name;
      EXPECT_EQ(Lines(pgp[0], "env PGPPASS="),
                c.more.empty() ? std::vector<std::string>{}
                               : std::vector<std::string>{"env PGPPASS=pw"})
          << c.name;
    }
  }
}

// A key that neither program knows is named, with the nearest setting, once the run is over;
// Kelvo's keys are no concern of Dravo's.
TEST_F(DravoRun, KeysThatNeitherProgramKnowsAreNamed) {
  struct Case {
    const char* name;
    std::string config;  // after the TARNO and LIST lines, which are lines 1 and 2
    std::string err;
  } const cases[] = {
      {"APEND=", "APEND=Y\r\n",
       "dravo: KELVO.CFG line 3: APEND= is not a setting; did you mean APPEND?\n"},
      {"FORUMS= and USR=", "FORUMS=1\r\nUSR=Ann\r\n",
       "dravo: KELVO.CFG line 3: FORUMS= is not a setting; did you mean FORUM?\n"
       "dravo: KELVO.CFG line 4: USR= is not a setting; did you mean USER?\n"},
      {"a far name", "VIEWER=less\r\n", "dravo: KELVO.CFG line 3: VIEWER= is not a setting\n"},
      {"Kelvo's keys", "FORUM=1\r\nUSER=Ann\r\nSIGO= x\r\nOUTBOX=B\r\nBAK=0\r\n", ""},
  };
  for (const Case& c : cases) {
    Config(c.config);
    Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
    Put("tools/decoded.txt", "Dear Jane,\n");
    Put("tools/fake_pgp.ctl", "decode=@decoded.txt\n");
    testutil::RunResult run = Run();
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(Get("work/MAIL.PGP"), "<none>") << c.name;
  }
}

// A run that ends on an error names them too, after the error.
TEST_F(DravoRun, ARunThatEndsOnAnErrorStillNamesTheMistypedKey) {
  Config("APEND=Y\r\n");
  Put("work/MAIL.PGP", "encrypted\r\n");
  chmod(Path("tools/pgp").c_str(), 0644);
  testutil::RunResult run = Run();
  chmod(Path("tools/pgp").c_str(), 0755);
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Dravo Error: Error 5 while calling / " + Path("tools/pgp") +
                         "\n"
                         "dravo: KELVO.CFG line 3: APEND= is not a setting; did you mean APPEND?\n");
  EXPECT_TRUE(fs::exists(Path("work/MAIL.PGP")));
}

TEST_F(DravoRun, VersionPrintsTheVersionAndDecodesNothing) {
  Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
  testutil::RunResult run = Run({"--version"});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "dravo " + std::string(kVersion) + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(PgpRuns().empty());
  EXPECT_EQ(Get("work/MAIL.PGP"), "-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
}

}  // namespace
