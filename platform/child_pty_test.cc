/*
 * Runs children with a recording screen in place of the user's and checks which bytes reach it, in
 * what order, and when the run returns. Control text written to the fixture's directory tells the
 * fake program what to do, so it must be in place before StartChild. Afterwards the screen's
 * record is compared with the files and the log the child left.
 */
#include "platform/child_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/child_test_support.h"
#include "platform/dos_error.h"
#include "tests/fake_pgp.h"

namespace platform {
namespace {

using testing_support::ChildRun;
using testing_support::ReadFile;
using testing_support::RecordingTerminal;
using testing_support::RunChildTest;
using testing_support::StartChild;
using testing_support::Strings;
using testing_support::WriteFile;

TEST_F(RunChildTest, TerminalIsHandedOverAroundTheChildOnly) {
  RecordingTerminal terminal(ChildTerminalMode::kShared);
  EXPECT_EQ(StartChild(pgp_, false, {}, &terminal).result, 0);
  EXPECT_EQ(StartChild(dir_ / "missing", false, {}, &terminal).result,
            kFileNotFound);  // found missing before
  EXPECT_EQ(StartChild(dir_ / "missing", true, {}, &terminal).result, kFileNotFound);
  // The record adds up over all three runs, so one B and one E mean that neither missing program
  // made the screen give way, with or without the interpreter.
  EXPECT_EQ(terminal.calls, "BE");
  EXPECT_EQ(terminal.output, "");
}

TEST_F(RunChildTest, CapturedOutputArrivesInOrderAndRedirectionsKeepTheirFiles) {
  RecordingTerminal terminal(ChildTerminalMode::kCaptured);
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "stdout=one\nstderr=two\nstdout=three\nexit=1\n"));
  ChildRun run = StartChild(pgp_, false, {}, &terminal);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.status, 1);
  // The terminal's own line ends come on top of the fake's CR LF.
  EXPECT_EQ(terminal.output, "one\r\r\ntwo\r\r\nthree\r\r\n");
  EXPECT_EQ(terminal.calls, "BE");

  // Standard output into a file: only standard error reaches the screen.
  terminal.output.clear();
  run = StartChild("pgp > " + dir_ / "out.txt", true, {"PATH=" + dir_.path()}, &terminal);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), std::string("one\r\nthree\r\n"));
  EXPECT_EQ(terminal.output, "two\r\r\n");

  std::vector<fakepgp::Run> log = Log();
  ASSERT_EQ(log.size(), 2u);
  for (const fakepgp::Run& pgp : log) {
    EXPECT_EQ(pgp.fds, "") << "the child's terminal is no descriptor of its own";
    EXPECT_EQ(pgp.umask, "0077");
    EXPECT_EQ(pgp.sigint, "default");
  }
  // Only the second run had its standard output sent to a file.
  EXPECT_TRUE(log[0].stdoutTty);
  EXPECT_FALSE(log[1].stdoutTty);
}

TEST_F(RunChildTest, CapturedOutputLargerThanTheTerminalBufferArrivesWhole) {
  RecordingTerminal terminal(ChildTerminalMode::kCaptured);
  std::string listing;
  for (int i = 0; listing.size() < 300000; ++i) listing += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir_ / "listing.txt", listing);
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "listing=listing.txt\n"));
  EXPECT_EQ(StartChild(pgp_ + " -kv", false, {}, &terminal).status, 0);
  std::string expected;
  for (char c : listing) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  // The sizes are compared first and the texts as a plain truth value, so that a failure does not
  // print 300000 bytes.
  EXPECT_EQ(terminal.output.size(), expected.size());
  EXPECT_TRUE(terminal.output == expected);
}

TEST_F(RunChildTest, ARunEndsWithItsChildThoughAProcessItLeftHoldsTheTerminal) {
  RecordingTerminal terminal(ChildTerminalMode::kCaptured);
  const Strings env{"PATH=/usr/bin:/bin"};
  const auto before = std::chrono::steady_clock::now();
  // The shell ends at once, but its background sleep keeps the terminal open for three seconds
  // more.
  ChildRun run = StartChild(R"(sh -c "sleep 3 & echo left")", true, env, &terminal);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(terminal.output, "left\r\n");
  // A run that waited for the terminal to close would take at least the three seconds of the
  // sleep.
  EXPECT_LT(seconds, 2.0);
}

}  // namespace
}  // namespace platform
