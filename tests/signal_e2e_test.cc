// Signals on a terminal. Ctrl+C while PGP runs reaches PGP alone: its status shows the signal,
// Kelvo goes on and the message stays plain with its warning. SIGTERM or SIGHUP while Kelvo or
// Dravo waits in a window (outside any child) ends the program with the terminal in its normal
// modes again and every file whole.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/process_runner.h"
#include "tests/road_tree.h"

namespace {

using testutil::RoadTree;

std::vector<std::string> TerminalEnvironment(const RoadTree& tarno) {
  return {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work"), "DOS_DRIVES=C=" + tarno.Path(""),
          "TERM=xterm"};
}

// Whether the terminal is back in its normal line mode, echoing.
bool TerminalRestored(int master) {
  termios modes;
  return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

bool RawNow(int master) {
  termios modes;
  return tcgetattr(master, &modes) == 0 && !(modes.c_lflag & ICANON);
}

class SignalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tarno_.roadOk());
    ASSERT_TRUE(tarno_.Reset());
    ASSERT_TRUE(tarno_.Put("bin/KELVO.CFG", "PROG=C:\\PGP\\PGP\r\nTARNO=C:\\TARNO\r\n"));
  }
  RoadTree tarno_;
};

TEST_F(SignalE2eTest, CtrlCWhilePgpRunsEndsPgpAloneAndTheMessageStaysPlain) {
  // A first run, unattended, lists the keys and caches them; the one on the terminal then
  // runs PGP only to encrypt, and PGP takes its time.
  ASSERT_EQ(tarno_.Run().exitCode, 0);
  ASSERT_TRUE(tarno_.Reset());
  std::filesystem::remove(tarno_.Path("pgp/fake_pgp.log"));
  ASSERT_TRUE(tarno_.Control("sleep_ms=20000\n"));
  testutil::Process kelvo(tarno_.Path("bin/kelvo"), {"x"}, TerminalEnvironment(tarno_),
                          tarno_.Path("cwd"), true);
  ASSERT_TRUE(kelvo.WaitForOutput("bob@example.org", 10)) << kelvo.output();
  kelvo.Type("\r");  // picks Ann; PGP starts and sleeps
  const double start = testutil::MonotonicSeconds();
  while (tarno_.PgpRuns().empty() && testutil::MonotonicSeconds() - start < 10) kelvo.Drain(20);
  ASSERT_EQ(tarno_.PgpRuns().size(), 1u);
  kelvo.Type("\x03");
  // PGP ended by SIGINT: status 2 in the low byte, 1 in the high one.
  ASSERT_TRUE(kelvo.WaitForOutput("returned exit code 258", 10)) << kelvo.output();
  kelvo.Type("\r");
  ASSERT_TRUE(kelvo.WaitForOutput("NOT encrypted", 10)) << kelvo.output();
  // Kelvo goes on: close the windows and leave the other picks.
  int status = -1;
  for (int i = 0; i < 100 && status == -1; ++i) {
    kelvo.Type("\x1b");
    status = kelvo.Wait(0.2);
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tarno_.Bytes("tarno/TARMAIL.REP"), tarno_.before().at("tarno/TARMAIL.REP"));
  EXPECT_EQ(tarno_.Bytes("tarno/MAILOUT.TXT"), tarno_.before().at("tarno/MAILOUT.TXT"));
  EXPECT_TRUE(TerminalRestored(kelvo.master()));
}

TEST_F(SignalE2eTest, TermOrHangUpInAWindowRestoresTheTerminalAndLeavesFilesWhole) {
  struct Case {
    const char* program;
    int signal;
  } const cases[] = {{"kelvo", SIGTERM}, {"kelvo", SIGHUP}, {"dravo", SIGTERM}, {"dravo", SIGHUP}};
  ASSERT_TRUE(testutil::InstallPrograms(tarno_.Path("bin"), {"dravo"}));
  for (const Case& c : cases) {
    ASSERT_TRUE(tarno_.Reset());
    const std::string name = std::string(c.program) + " " + strsignal(c.signal);
    // Kelvo waits in its first pick; Dravo, without MAIL.PGP, in its error window.
    testutil::Process program(tarno_.Path(std::string("bin/") + c.program), {"x"},
                              TerminalEnvironment(tarno_), tarno_.Path("cwd"), true);
    const char* shown = std::string(c.program) == "kelvo" ? "bob@example.org" : "Dravo Error";
    ASSERT_TRUE(program.WaitForOutput(shown, 10)) << name << ": " << program.output();
    program.Drain(100);
    ASSERT_TRUE(RawNow(program.master())) << name;
    kill(program.pid(), c.signal);
    const int status = program.Wait(10);
    ASSERT_NE(status, -1) << name << " still runs";
    EXPECT_TRUE(TerminalRestored(program.master())) << name;
    // The screen is the normal one again, the cursor shown.
    EXPECT_NE(program.output().rfind("\x1b[?1049l"), std::string::npos) << name;
    EXPECT_EQ(tarno_.Damaged(tarno_.before()), "") << name;
    EXPECT_FALSE(tarno_.Exists("tarno/TARMAIL.R$P") &&
                 tarno_.Bytes("tarno/TARMAIL.REP") != tarno_.before().at("tarno/TARMAIL.REP"))
        << name;
  }
}

}  // namespace
