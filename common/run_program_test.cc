/*
 * Tests RunProgram, RunAndReport and RunEncryption against a fake PGP installed in a temporary
 * directory. The fixture builds an environment block by hand and gives it to one Run through a
 * TestEnv. A test may write a control file that sets how the fake behaves, then reads from the
 * fake's log the arguments and environment it received. Messages are captured from standard error,
 * which needs the console to be unattended.
 */
#include "common/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env_block.h"
#include "common/env_block_testing.h"
#include "common/messages.h"
#include "platform/dos_error.h"
#include "tests/fake_pgp.h"
#include "tests/test_support.h"
#include "textui/console.h"

namespace common {
namespace {

using Strings = std::vector<std::string>;

// A final newline adds no empty last line: "a\n" gives {"a"}, while "a\n\nb" keeps the empty line
// in the middle.
Strings Lines(const std::string& text) {
  Strings lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class RunProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Windows must end by themselves and report on standard error.
    unsetenv("TEXTUI_SCRIPT");
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  }

  void SetUp() override {
    // Also opens the run's console, before a test captures standard error or starts a child.
    ASSERT_TRUE(run_.console().unattended());
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    ASSERT_TRUE(fakepgp::Install(dir_));
    pgp_ = dir_ + "/pgp";
    // Points into the fixture's own 512 bytes, which start out as zeros, so the block is empty
    // until the two strings below are set.
    block_ = EnvBlock{blockBytes_, sizeof blockBytes_, nullptr};
    ASSERT_TRUE(SetEnvironmentString(block_, "PGPPASS", "one two three"));
    ASSERT_TRUE(SetEnvironmentString(block_, "PGPPATH", dir_ + "/"));
    env_.block = block_;

    // The templates below start with a space because RunEncryption appends them directly to the
    // program's word. They differ only in their last options, which is how a test can tell which
    // one was chosen.
    settings_.pgpProgram = pgp_;
    settings_.signTemplate =
        " " + dir_ + "/MAIL.IN \"%a\" -u \"Me\" -o " + dir_ + "/MAIL.PGP -sat +clearsig=on";
    settings_.encryptTemplate =
        " " + dir_ + "/MAIL.IN \"%a\" -u \"Me\" -o " + dir_ + "/MAIL.PGP -eat +clearsig=off";
    settings_.signEncryptTemplate =
        " " + dir_ + "/MAIL.IN \"%a\" -u \"Me\" -o " + dir_ + "/MAIL.PGP -seat +clearsig=off";
  }

  std::vector<fakepgp::Run> Log() const { return fakepgp::ReadLog(dir_); }

  testsupport::TempDir tmp_;
  std::string dir_;
  std::string pgp_;
  char blockBytes_[512] = {};
  EnvBlock block_;
  KelvoSettings settings_;
  TestEnv env_;
  // Declared after env_, which it holds by reference, so that it is destroyed before it.
  common::Run run_{Program::kKelvo, env_};
};

TEST_F(RunProgramTest, RunsWithTheCurrentBlockAndKeepsTheExitStatus) {
  ASSERT_TRUE(fakepgp::WriteControl(dir_, "exit=3\n"));
  ProgramResult ran = RunProgram(run_, pgp_ + " -kv", false, true);
  EXPECT_EQ(ran.result(), 0);
  EXPECT_EQ(ran.ChildExitStatus(), 3);
  std::vector<fakepgp::Run> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].args, (Strings{pgp_, "-kv"}));
  EXPECT_EQ(log[0].env, (Strings{"PGPPASS=one two three", "PGPPATH=" + dir_ + "/"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/KELVO.SWP")) << "no swap file is ever made";

  // A start that fails puts its error in the result and leaves the exit status at 0, not at the 3
  // of the run before.
  ran = RunProgram(run_, dir_ + "/missing", false, true);
  EXPECT_EQ(ran.result(), platform::kFileNotFound);
  EXPECT_EQ(ran.ChildExitStatus(), 0);
}

TEST_F(RunProgramTest, OnlyAPgpRunGetsThePassPhrase) {
  // Takes the whole array, bytes beyond the strings included, so that a change anywhere in it
  // shows at the end.
  const std::vector<char> before(blockBytes_, blockBytes_ + sizeof blockBytes_);
  EXPECT_EQ(RunProgram(run_, pgp_ + " MAIL.TXT", false, false).result(), 0);
  // The viewer is the fake PGP as well, because the fake logs the environment it was given.
  ChildRun viewer;
  viewer.commandLine = pgp_ + " MAIL.TXT";
  viewer.program = pgp_;
  EXPECT_EQ(RunAndReport(run_, viewer), 0);
  // Differs from the viewer in pgpRun alone, so that flag must account for the PGPPASS in log[2].
  ChildRun listing = viewer;
  listing.pgpRun = true;
  EXPECT_EQ(RunAndReport(run_, listing), 0);
  std::vector<fakepgp::Run> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].env, Strings{"PGPPATH=" + dir_ + "/"});
  EXPECT_EQ(log[1].env, Strings{"PGPPATH=" + dir_ + "/"});
  EXPECT_EQ(log[2].env, (Strings{"PGPPASS=one two three", "PGPPATH=" + dir_ + "/"}));
  // The program's own block keeps the pass phrase for the PGP runs to come.
  EXPECT_EQ(std::vector<char>(blockBytes_, blockBytes_ + sizeof blockBytes_), before);
}

TEST_F(RunProgramTest, LineThatWouldBeCutIsNeverRun) {
  std::string line = pgp_ + " ";
  // The temporary path varies in length, so the padding is computed: the whole line comes to 255
  // characters, the longest that is run, and the "y" added below makes it 256.
  std::string at255 = line + std::string(255 - line.size(), 'x');
  ASSERT_EQ(at255.size(), 255u);
  EXPECT_EQ(RunProgram(run_, at255 + "y", false, true).result(), platform::kInvalidParameter);
  EXPECT_EQ(RunProgram(run_, at255 + "y", true, true).result(), platform::kInvalidParameter);
  // An empty log shows that both lines were refused before a start, with the interpreter and
  // without it.
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(RunProgram(run_, at255, false, true).result(), 0);
  ASSERT_EQ(Log().size(), 1u);
  // The padding arrives in full, so the line of 255 characters was not shortened.
  EXPECT_EQ(Log()[0].args.back(), std::string(255 - line.size(), 'x'));
}

TEST_F(RunProgramTest, EncryptionChoosesTheTemplateByTheMarkers) {
  struct Case {
    const char* name;
    bool encrypt;
    bool sign;
    Strings options;
  } const cases[] = {
      {"signature only", false, true, {"-sat", "+clearsig=on"}},
      {"private only", true, false, {"-eat", "+clearsig=off"}},
      {"both", true, true, {"-seat", "+clearsig=off"}},
  };
  for (const Case& c : cases) {
    // The log gathers runs, so it is removed to leave each case with just its own entry.
    std::filesystem::remove(dir_ + "/fake_pgp.log");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RunEncryption(run_, settings_, "1A2B3C", c.encrypt, c.sign)) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    std::vector<fakepgp::Run> log = Log();
    ASSERT_EQ(log.size(), 1u) << c.name;
    // The key id arrives with its "0x" and without the quotes that the template puts around "%a".
    Strings expected{pgp_, dir_ + "/MAIL.IN", "0x1A2B3C", "-u", "Me", "-o", dir_ + "/MAIL.PGP"};
    expected.insert(expected.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(log[0].args, expected) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/MAIL.PGP"));
}

TEST_F(RunProgramTest, NonZeroStatusWarnsAndReturnsFalse) {
  ASSERT_TRUE(fakepgp::WriteControl(dir_, "exit=1\nencrypt=none\n"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RunEncryption(run_, settings_, "1A2B3C", true, false));
  EXPECT_EQ(Lines(::testing::internal::GetCapturedStderr()),
            Strings{"Kelvo Warning: Program " + pgp_ + " / returned exit code 1"});

  // A child ended by a signal also comes back with a non-zero status, here 527, so it takes the
  // same path: a warning, and false from RunEncryption.
  ASSERT_TRUE(fakepgp::WriteControl(dir_, "signal=15\n"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RunEncryption(run_, settings_, "1A2B3C", true, false));
  EXPECT_EQ(Lines(::testing::internal::GetCapturedStderr()),
            Strings{"Kelvo Warning: Program " + pgp_ + " / returned exit code 527"});
}

TEST_F(RunProgramTest, DebugShowsTheCommandLineAndPausesAfterPgp) {
  ASSERT_TRUE(fakepgp::WriteControl(dir_, "exit=1\nencrypt=none\n"));
  settings_.debug = true;
  settings_.encryptTemplate = " I \"%a\" -o O -eat";
  ::testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunEncryption(run_, settings_, "1A2B3C", true, false));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The command line is shown with the key id already filled in, ahead of the run's own warning.
  EXPECT_EQ(
      Lines(::testing::internal::GetCapturedStderr()),
      (Strings{"Kelvo Information: Command line to PGP: / " + pgp_ + " I \"0x1A2B3C\" -o O -eat",
               "Kelvo Warning: Program " + pgp_ + " / returned exit code 1"}));
  // Only a lower bound, equal to kDebugPauseMilliseconds, since starting the child adds time of
  // its own.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2000));
}

TEST_F(RunProgramTest, PgpThatCannotStartEndsTheRun) {
  settings_.pgpProgram = dir_ + "/gone";
  // EXPECT_EXIT runs the call in a process of its own, so FatalExit ends that process and the test
  // goes on. The exit code is 0 even after this error.
  EXPECT_EXIT(RunEncryption(run_, settings_, "1A2B3C", true, false), ::testing::ExitedWithCode(0),
              "^Kelvo Error: Error 2 while calling / " + dir_ + "/gone\n$");

  // Too long to run uncut: refused, never run shortened; the run goes on and the message
  // stays plain.
  settings_.pgpProgram = pgp_;
  // The 256 spaces alone exceed the limit of 255, however short the paths are.
  settings_.encryptTemplate += std::string(256, ' ') + "-eat";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RunEncryption(run_, settings_, "1A2B3C", true, false));
  // The error is shown, yet control comes back here because RunEncryption turns tooLongEndsRun
  // off; left on, FatalExit would end the test program.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kelvo Error: Error 87 while calling / " + pgp_ + "\n");
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace common
