// What a child writes stays on the screen the programs draw on: under the windows that follow,
// in DEBUG's pause, and on the terminal once the program has ended. Headless, through the
// recorded screens; on a real terminal, under tmux, with full-screen and interrupted children.

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"
#include "tests/tmux_session.h"
#include "textui/screen_record.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testsupport::TmuxSession;

// What the noisy fake PGP says, in this order: two lines on standard output, one on
// standard error.
const char kNoise[] = "stdout=PGP says one\nstderr=Bad pass phrase!\nstdout=PGP says two\n";
const Strings kNoiseRows = {"PGP says one", "Bad pass phrase!", "PGP says two"};

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string Padded(const std::string& text, size_t width = 80) {
  return text + std::string(width - text.size(), ' ');
}

// The row of the screen that holds `text`, or 0.
int RowWith(const textui::Screen& screen, const std::string& text) {
  for (int y = 1; y <= screen.height(); ++y) {
    if (textui::RowText(screen, y).find(text) != std::string::npos) return y;
  }
  return 0;
}

// Dravo installed beside its KELVO.CFG, the fake PGP as "pgp" and a viewer as "list" on
// PATH, Tarno's host directory and the work directory with a MAIL.PGP.
class DravoInstallation {
 public:
  explicit DravoInstallation(const std::string& viewer = "fake_viewer") {
    ok_ = dir_.ok();
    for (const char* sub : {"bin", "tools", "host", "work"}) {
      ok_ = ok_ && fs::create_directories(Path(sub));
    }
    std::error_code error;
    ok_ = ok_ && testutil::InstallPrograms(Path("bin"), {"dravo"}) &&
          fs::copy_file(KD_TEST_BIN_DIR "/fake_pgp", Path("tools/pgp"), error) &&
          fs::copy_file(KD_TEST_BIN_DIR "/" + viewer, Path("tools/list"), error) &&
          Put("host/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\HOST")) &&
          Put("work/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\nhIwD\r\n") && Config("");
  }

  bool ok() const { return ok_; }
  const testutil::TempDir& dir() const { return dir_; }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  bool Put(const std::string& name, const std::string& bytes) {
    return testutil::WriteFile(Path(name), bytes);
  }
  std::string Get(const std::string& name) const {
    std::string bytes;
    return testutil::ReadFileBytes(Path(name), &bytes) ? bytes : "<none>";
  }
  bool Config(const std::string& more) {
    return Put("bin/KELVO.CFG", "TARNO=C:\\HOST\r\nLIST=LIST.COM\r\n" + more);
  }
  Strings Environment() const {
    return {"PATH=" + Path("tools"), "TEMP=" + Path("work"), "DOS_DRIVES=C=" + dir_.path()};
  }

  // A headless run playing `keys`; the recorded screens go to `*screens`.
  testutil::RunResult RunHeadless(const std::string& keys, std::vector<textui::Screen>* screens) {
    Strings env = Environment();
    env.push_back("TEXTUI_SCRIPT=" + Path("keys"));
    env.push_back("TEXTUI_RECORD=" + Path("record"));
    fs::remove(Path("record"));
    if (!Put("keys", keys)) return {};
    testutil::RunResult run =
        testutil::RunProcess(Path("bin/dravo"), {"x"}, env, {.cwd = dir_.path()});
    std::string error;
    screens->clear();
    if (fs::exists(Path("record"))) {
      EXPECT_TRUE(testutil::ReadRecordedScreens(Path("record"), screens, &error)) << error;
    }
    return run;
  }
  testutil::RunResult RunUnattended() {
    return testutil::RunProcess(Path("bin/dravo"), {"x"}, Environment(), {.cwd = dir_.path()});
  }

  // The shell command that runs Dravo on a terminal and notes its exit status in "done".
  std::string TerminalCommand() const {
    std::string command = "env -i TERM=screen";
    for (const std::string& variable : Environment()) command += " '" + variable + "'";
    return command + " '" + Path("bin/dravo") + "' x; echo \"exit $?\" > '" + Path("done") + "'";
  }

 private:
  testutil::TempDir dir_;
  bool ok_ = false;
};

// The three rows the noisy PGP leaves at the top of the screen, row for row, light grey on
// black.
void ExpectNoiseAtTop(const textui::Screen& screen, const std::string& name) {
  for (int y = 1; y <= 3; ++y) {
    EXPECT_EQ(textui::RowText(screen, y), Padded(kNoiseRows[y - 1])) << name << ", row " << y;
    EXPECT_EQ(screen.At(1, y).attr, 0x07) << name << ", row " << y;
  }
}

TEST(ChildScreenE2e, DravoShowsWhatPgpWroteUnderTheExitCodeWindow) {
  for (bool debug : {false, true}) {
    const std::string name = debug ? "DEBUG" : "no DEBUG";
    DravoInstallation tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Config(debug ? "DEBUG=Y\r\n" : ""));
    ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", std::string(kNoise) + "exit=1\n"));
    std::vector<textui::Screen> screens;
    const double start = Seconds();
    testutil::RunResult run = tarno.RunHeadless("Enter\nEnter\n", &screens);
    const double elapsed = Seconds() - start;
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "") << name;

    // DEBUG: the command line first, on the empty screen; then, after the pause, the exit
    // code over what PGP wrote.
    ASSERT_EQ(screens.size(), debug ? 2u : 1u) << name;
    if (debug) {
      EXPECT_NE(RowWith(screens[0], "Command line to PGP"), 0) << name;
      EXPECT_EQ(textui::RowText(screens[0], 1), Padded("")) << name;
      EXPECT_GE(elapsed, 2.0) << name;
    }
    const textui::Screen& message = screens.back();
    const int row = RowWith(message, "returned exit code 1");
    EXPECT_GT(row, 3) << name;
    ExpectNoiseAtTop(message, name);
    // The viewer ran after the window, with the decoded text.
    EXPECT_FALSE(fs::exists(tarno.Path("work/MAIL.PGP"))) << name;
  }
}

TEST(ChildScreenE2e, KelvoShowsWhatPgpWroteUnderTheExitCodeWindow) {
  testutil::KelvoTree tarno("pub  1024/BBBBBB 1994/01/01  Smith, John <js@example.org>\r\n");
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP",
                        testutil::Text({testutil::Header("MAIL", "Smith, John", "two"),
                                        "##PRIVATE##", "Secret text.", testutil::kEndLine, ""})));
  ASSERT_TRUE(tarno.Control(std::string(kNoise) + "exit=1\n"));
  testutil::RunResult run = tarno.Run("", "", "Enter\nEnter\nEnter\nEnter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  // The windows went to the screen; only the run's summary follows on standard error.
  EXPECT_EQ(run.err, "kelvo: TARMAIL.REP: 1 left plain\n");
  std::vector<textui::Screen> screens;
  std::string error;
  ASSERT_TRUE(testutil::ReadRecordedScreens(tarno.Path("record.txt"), &screens, &error)) << error;
  EXPECT_EQ(
      tarno.WindowsShown({"returned exit code", "Match:", "Message NOT encrypted!"}),
      (Strings{"returned exit code", "Match:", "returned exit code", "Message NOT encrypted!"}));
  ASSERT_EQ(screens.size(), 4u);
  // The listing's standard output went into its file; its standard error is on the screen.
  EXPECT_EQ(textui::RowText(screens[0], 1), Padded("Bad pass phrase!"));
  EXPECT_EQ(textui::RowText(screens[0], 2), Padded(""));
  // The encryption's three lines follow it, under the window and after it.
  for (size_t at : {2u, 3u}) {
    EXPECT_EQ(textui::RowText(screens[at], 1), Padded("Bad pass phrase!")) << "screen " << at;
    for (int y = 2; y <= 4; ++y) {
      EXPECT_EQ(textui::RowText(screens[at], y), Padded(kNoiseRows[y - 2]))
          << "screen " << at << ", row " << y;
    }
  }
}

TEST(ChildScreenE2e, WhatChildrenWriteFollowsOnAndScrollsTheScreen) {
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  // 30 lines: the first ones scroll off the 25 rows; the viewer's status follows them.
  std::string control = "exit=1\n";
  for (int i = 1; i <= 30; ++i) control += "stdout=line " + std::to_string(i) + "\n";
  ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", control));
  ASSERT_TRUE(tarno.Put("tools/fake_viewer.exit", "3"));
  std::vector<textui::Screen> screens;
  testutil::RunResult run = tarno.RunHeadless("Enter\nEnter\n", &screens);
  ASSERT_TRUE(run.started) << run.err;
  ASSERT_EQ(screens.size(), 2u);
  // Under the first window: lines 7 to 30, the cursor on the last row.
  EXPECT_EQ(textui::RowText(screens[0], 1), Padded("line 7"));
  EXPECT_EQ(textui::RowText(screens[0], 24), Padded("line 30"));
  EXPECT_EQ(textui::RowText(screens[0], 25), Padded(""));
  // The window closed and put back what it covered; the viewer wrote nothing.
  EXPECT_NE(RowWith(screens[1], "returned exit code 3"), 0);
  EXPECT_EQ(textui::RowText(screens[1], 1), Padded("line 7"));
  EXPECT_EQ(textui::RowText(screens[1], 24), Padded("line 30"));
}

TEST(ChildScreenE2e, UnattendedTheChildWritesWhereTheProgramDoes) {
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", std::string(kNoise) + "exit=1\n"));
  testutil::RunResult run = tarno.RunUnattended();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "PGP says one\r\nPGP says two\r\n");
  EXPECT_EQ(run.err, "Bad pass phrase!\r\nDravo Warning: Program " + tarno.Path("tools/pgp") +
                         " / returned exit code 1\n");
}

// The pane's first rows hold PGP's noise, trailing blanks aside.
// `rows` as TmuxSession::Rows gives them, rows[1] the top one.
bool NoiseAtTop(const Strings& rows) {
  if (rows.size() < 4) return false;
  for (size_t y = 0; y < 3; ++y) {
    std::string row = rows[y + 1];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row != kNoiseRows[y]) return false;
  }
  return true;
}

bool Has(const std::string& pane, const std::string& text) {
  return pane.find(text) != std::string::npos;
}

TEST(ChildScreenTmux, PgpsLinesStayThroughThePauseTheWindowAndTheEnd) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Config("DEBUG=Y\r\n"));
  ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", std::string(kNoise) + "exit=1\n"));
  TmuxSession tmux(tarno.dir(), tarno.TerminalCommand());
  ASSERT_TRUE(tmux.started());

  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "Command line to PGP"); }))
      << tmux.Screen();
  tmux.Keys({"Enter"});
  // The pause: PGP's lines on the screen, no window yet.
  ASSERT_TRUE(tmux.WaitFor([&] { return NoiseAtTop(tmux.Rows()); })) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "returned exit code")) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "Command line to PGP")) << tmux.Screen();

  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 1"); }))
      << tmux.Screen();
  EXPECT_TRUE(NoiseAtTop(tmux.Rows())) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("done")); })) << tmux.Screen();
  EXPECT_EQ(tarno.Get("done"), "exit 0\n");
  // The program has ended; the terminal keeps what PGP wrote.
  const Strings rows = tmux.Rows();
  EXPECT_TRUE(NoiseAtTop(rows)) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "returned exit code")) << tmux.Screen();
}

TEST(ChildScreenTmux, TheScreenIsTheTerminalsOwnAndTheShellGoesOnAfterTheText) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  // A PGP that says something and then takes its time.
  ASSERT_TRUE(tarno.Put("tools/pgp", "#!/bin/sh\necho 'PGP says one'\n/bin/sleep 1\nexit 1\n"));
  ASSERT_EQ(chmod(tarno.Path("tools/pgp").c_str(), 0755), 0);
  std::string command = "env -i TERM=xterm-256color";
  for (const std::string& variable : tarno.Environment()) command += " '" + variable + "'";
  command = "echo old history; " + command + " '" + tarno.Path("bin/dravo") +
            "' x; echo after; echo \"exit $?\" > '" + tarno.Path("done") + "'";
  TmuxSession tmux(tarno.dir(), command);
  ASSERT_TRUE(tmux.started());

  // While PGP runs: its line on the cleared screen, where the windows will be.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "PGP says one"); })) << tmux.Screen();
  Strings rows = tmux.Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[1], "PGP says one") << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "old history")) << tmux.Screen();
  EXPECT_EQ(tmux.Command({"display-message", "-p", "-t", "t", "#{alternate_on}"}).out, "0\n");

  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 1"); }))
      << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("done")); })) << tmux.Screen();
  // The text stays, and what the shell writes next follows it.
  rows = tmux.Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "PGP says one") << tmux.Screen();
  EXPECT_EQ(rows[2], "after") << tmux.Screen();
  EXPECT_EQ(tmux.Command({"display-message", "-p", "-t", "t", "#{alternate_on}"}).out, "0\n");
}

TEST(ChildScreenTmux, AFullScreenViewerGetsTheTerminalAndLeavesItForTheNextWindow) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DravoInstallation tarno("fake_pager");
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", kNoise));
  ASSERT_TRUE(tarno.Put("tools/fake_pager.exit", "3"));
  TmuxSession tmux(tarno.dir(), tarno.TerminalCommand());
  ASSERT_TRUE(tmux.started());

  // The viewer shows the decoded text on a screen of its own.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "fake pager: q quits"); }))
      << tmux.Screen();
  Strings rows = tmux.Rows();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[1].rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << tmux.Screen();
  EXPECT_EQ(rows[25].rfind("fake pager: q quits", 0), 0u) << tmux.Screen();
  EXPECT_EQ(tarno.Get("tools/fake_pager.log"), "run\nsize 25x80\nmodes cooked\nend\n");
  // Its terminal follows the user's when that is resized.
  tmux.Command({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
  EXPECT_TRUE(tmux.WaitFor([&] { return Has(tarno.Get("tools/fake_pager.log"), "30x100"); }))
      << tarno.Get("tools/fake_pager.log");
  tmux.Command({"resize-window", "-t", "t", "-x", "80", "-y", "25"});
  EXPECT_TRUE(tmux.WaitFor([&] {
    return Has(tarno.Get("tools/fake_pager.log"), "resized 30x100\nresized 25x80\n");
  })) << tarno.Get("tools/fake_pager.log");
  tmux.Keys({"q"});

  // Its status brings up a window, drawn whole over what PGP wrote.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 3"); }))
      << tmux.Screen();
  rows = tmux.Rows();
  EXPECT_TRUE(NoiseAtTop(rows)) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "fake pager")) << tmux.Screen();
  int top = -1, bottom = -1;
  for (size_t y = 1; y < rows.size(); ++y) {
    if (Has(rows[y], "\u2552") && Has(rows[y], "Dravo Error")) top = static_cast<int>(y);
    if (Has(rows[y], "\u2558")) bottom = static_cast<int>(y);
  }
  // Below the three rows of noise.
  EXPECT_GT(top, 3) << tmux.Screen();
  EXPECT_GT(bottom, top + 2) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("done")); })) << tmux.Screen();
  EXPECT_EQ(tarno.Get("done"), "exit 0\n");
  EXPECT_TRUE(NoiseAtTop(tmux.Rows())) << tmux.Screen();
}

TEST(ChildScreenTmux, AChildThatAsksOnTheTerminalIsAnswered) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(
      tarno.Put("tools/list", "#!/bin/sh\nprintf 'Answer: '\nread a\necho \"got $a\"\nexit 4\n"));
  ASSERT_EQ(chmod(tarno.Path("tools/list").c_str(), 0755), 0);
  TmuxSession tmux(tarno.dir(), tarno.TerminalCommand());
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "Answer:"); })) << tmux.Screen();
  tmux.Keys({"yes sir", "Enter"});
  // The terminal echoed the answer; the window stands below what the child wrote.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 4"); }))
      << tmux.Screen();
  const Strings rows = tmux.Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "Answer: yes sir") << tmux.Screen();
  EXPECT_EQ(rows[2], "got yes sir") << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("done")); })) << tmux.Screen();
  EXPECT_EQ(tarno.Get("done"), "exit 0\n");
}

TEST(ChildScreenTmux, CtrlCEndsASlowPgpAndTheRunGoesOn) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  DravoInstallation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tools/fake_pgp.ctl", "sleep_ms=20000\n"));
  TmuxSession tmux(tarno.dir(), tarno.TerminalCommand());
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("tools/fake_pgp.log")); }));
  const double start = Seconds();
  tmux.Keys({"C-c"});
  // Ended by SIGINT: 2 in the low byte, 1 in the high one.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 258"); }, 5))
      << tmux.Screen();
  EXPECT_LT(Seconds() - start, 5.0);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(tarno.Path("done")); })) << tmux.Screen();
  EXPECT_EQ(tarno.Get("done"), "exit 0\n");
  // PGP was stopped before it decoded anything: MAIL.PGP stays for another try.
  EXPECT_TRUE(fs::exists(tarno.Path("work/MAIL.PGP")));
}

// Dravo with the real pgp beside it (the directory is the GnuPG home), a key pair made there by
// stock gpg and a message to it in MAIL.PGP.
class RealPgpTmux : public ::testing::Test {
 protected:
  static constexpr char kGpg[] = "/usr/bin/gpg";
  static constexpr char kGpgconf[] = "/usr/bin/gpgconf";

  void SetUp() override {
    if (!testsupport::HaveTmux() || !fs::exists(kGpg)) GTEST_SKIP() << "no tmux or gpg";
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(testutil::InstallPrograms(Path("bin"), {"dravo", "pgp"}));
    ASSERT_EQ(chmod(Path("bin").c_str(), 0700), 0);
    for (const char* sub : {"host", "work"}) ASSERT_TRUE(testutil::InstallPrograms(Path(sub), {}));
    const testutil::RunResult prepared = testutil::RunProcess(
        Path("bin/pgp"), {"-kv"}, {"PATH=/usr/bin:/bin", "PGPPATH=" + Path("bin/")},
        {.cwd = dir_.path()});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    ASSERT_EQ(
        Gpg({"--pinentry-mode", "loopback", "--passphrase", "the right one", "--quick-gen-key",
             "Jane <jane@example.org>", "future-default", "default", "never"})
            .exitCode,
        0);
    ASSERT_TRUE(testutil::WriteFile(Path("plain.txt"), "Dear Jane,\n"));
    ASSERT_EQ(Gpg({"--armor", "--output", Path("work/MAIL.PGP"), "-r", "jane@example.org",
                   "--encrypt", Path("plain.txt")})
                  .exitCode,
              0);
    ASSERT_TRUE(
        testutil::WriteFile(Path("host/HOSTS.DB"), testutil::HostRecordBytes(true, "C:\\HOST")));
    ASSERT_TRUE(
        testutil::WriteFile(Path("bin/KELVO.CFG"), "TARNO=C:\\HOST\r\nLIST=less\r\nDEBUG=Y\r\n"));
  }

  void TearDown() override {
    testutil::RunProcess(kGpgconf, {"--homedir", Path("bin"), "--kill", "all"},
                         {"PATH=/usr/bin:/bin"}, {.cwd = "/"});
  }

  std::string Path(std::string_view name) const { return dir_.Path(name); }

  testutil::RunResult Gpg(Strings args) {
    args.insert(args.begin(), {"--homedir", Path("bin"), "--batch"});
    return testutil::RunProcess(kGpg, args, {"PATH=/usr/bin:/bin"}, {.cwd = dir_.path()});
  }

  testutil::TempDir dir_;
};

TEST_F(RealPgpTmux, AWrongPassPhraseIsNamedThroughThePauseTheWindowAndTheEnd) {
  const std::string command = "env -i TERM=screen PATH=/usr/bin:/bin 'TEMP=" + Path("work") +
                              "' 'DOS_DRIVES=C=" + dir_.path() + "' '" + Path("bin/dravo") +
                              "' -p wrong; echo \"exit $?\" > '" + Path("done") + "'";
  TmuxSession tmux(dir_, command);
  ASSERT_TRUE(tmux.started());
  const std::string reason = "pgp: decrypting: wrong pass phrase (PGPPASS)";
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "Command line to PGP"); }))
      << tmux.Screen();
  tmux.Keys({"Enter"});
  // In the pause: pgp's reason, and no window yet.
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), reason); }, 30)) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "returned exit code")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor([&] { return Has(tmux.Screen(), "returned exit code 1"); }))
      << tmux.Screen();
  EXPECT_EQ(tmux.Rows()[1], reason) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([&] { return fs::exists(Path("done")); })) << tmux.Screen();
  std::string done;
  EXPECT_TRUE(testutil::ReadFileBytes(Path("done"), &done));
  EXPECT_EQ(done, "exit 0\n");
  EXPECT_EQ(tmux.Rows()[1], reason) << tmux.Screen();
}

}  // namespace
