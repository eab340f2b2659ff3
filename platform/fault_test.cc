/*
 * Exercises fault injection first through CheckFault alone, then through real file operations and
 * through DOS_FAULTS as InitPlatform reads it, and after that the ways a program ends: a failed
 * StrictIoCheck and fatal signals. Whatever ends the process runs in a child, so the test judges
 * it by the wait status and by what the child left in a file or on its redirected standard error.
 * Exit codes set inside a child therefore carry results, and are chosen to differ from the
 * expected ending.
 */
#include "platform/fault.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/init.h"
#include "platform/strict_io.h"
#include "platform/test_support.h"
#include "platform/text_file.h"

namespace platform {
namespace {

using testing_support::FaultsCleared;
using testing_support::ReadFile;
using testing_support::RunInChild;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Faults, NthOperationOfItsKindFailsOnce) {
  FaultsCleared cleared;
  InjectFault(FaultOp::kWrite, 3, kDiskWrite);
  InjectFault(FaultOp::kWrite, 1, kAccessDenied);
  InjectFault(FaultOp::kRename, 2, kNotSameDevice);
  // Each check counts down all armed faults of its kind. This first write takes the two write
  // faults from 3 and 1 to 2 and 0, so the one armed second fires first; the other fires at the
  // third write.
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kAccessDenied);
  EXPECT_EQ(CheckFault(FaultOp::kRename), kOk);
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kOk);
  EXPECT_EQ(CheckFault(FaultOp::kRead), kOk);
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kDiskWrite);
  // A fault is removed when it fires, so the next write goes through.
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kOk);
  EXPECT_EQ(CheckFault(FaultOp::kRename), kNotSameDevice);
  EXPECT_EQ(CheckFault(FaultOp::kRename), kOk);
  InjectFault(FaultOp::kClose, 1, kDiskWrite);
  ClearFaults();
  EXPECT_EQ(CheckFault(FaultOp::kClose), kOk);
}

TEST(Faults, ParseArmsAllOrNothing) {
  FaultsCleared cleared;
  EXPECT_TRUE(ParseFaults("write:2:101,rename:1:5,delete:1:2"));
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kOk);
  EXPECT_EQ(CheckFault(FaultOp::kWrite), kDiskWrite);
  EXPECT_EQ(CheckFault(FaultOp::kRename), kAccessDenied);
  EXPECT_EQ(CheckFault(FaultOp::kDelete), kFileNotFound);

  // Each text breaks one part of the form: missing fields, a count or error that is not a positive
  // number, an error above 255, an unknown or capitalised operation, a stray comma or a fourth
  // field.
  const char* malformed[] = {
      "write",        "write:2",           "write:0:101", "write:-1:101",  "write:x:101",
      "write:2:",     "write:2:abc",       "write:2:256", "copy:1:5",      "write:1:101,",
      ",write:1:101", "write:1:101,bogus", "Write:1:101", "write:1:101:9",
  };
  for (const char* text : malformed) {
    EXPECT_FALSE(ParseFaults(text)) << text;
    // Items are armed only after the whole text has parsed, so even the valid first item of
    // "write:1:101,bogus" must leave the next write untouched.
    EXPECT_EQ(CheckFault(FaultOp::kWrite), kOk) << text << " armed something";
  }
  EXPECT_TRUE(ParseFaults(""));
}

TEST(Faults, KillEndsTheProcessAtThatPoint) {
  TempDir dir;
  int status = RunInChild([&] {
    InjectFault(FaultOp::kWrite, 2, kFaultKill);
    TextFile file;
    if (file.Create(dir / "out.txt") != kOk) _exit(3);
    // The flush puts the first line in the file before the kill, since SIGKILL gives the process
    // no chance to write out its buffers. Flush does not count as a write, so the next WriteLine
    // is the second one.
    if (file.WriteLine("first") != kOk || file.Flush() != kOk) _exit(4);
    file.WriteLine("second");
    // Reached only if the kill did not happen; the parent then sees a normal exit instead of a
    // signal.
    _exit(5);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "first\r\n");
}

TEST(Faults, InitPlatformArmsThemFromTheEnvironment) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* faults;
    int deleteResult;
    std::string note;
  };
  // The injected 150 comes back although the file does not exist, because the fault is checked
  // before the file system is touched. With the malformed text nothing is armed, and the same call
  // reports the real error, 2.
  const Case cases[] = {
      {"well formed", "delete:1:150", kWriteProtected, ""},
      {"malformed", "delete:one:150", kFileNotFound,
       "DOS_FAULTS not understood, no faults armed: delete:one:150\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("DOS_FAULTS", c.faults);
    int status = RunInChild(
        [&] {
          char name[] = "program";
          char* argv[] = {name, nullptr};
          InitPlatform(1, argv);
          // The DOS error travels to the parent as the exit status, which holds only 0 to 255.
          _exit(DeleteFile(dir / "missing"));
        },
        dir / "stderr");
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.deleteResult) << c.name;
    EXPECT_EQ(ReadFile(dir / "stderr"), c.note) << c.name;
  }
}

int restorerCalls = 0;
void CountingRestorer() {
  ++restorerCalls;
  // The only trace a child can leave for the parent before it dies.
  const char mark[] = "restored\n";
  ssize_t ignored = write(STDERR_FILENO, mark, sizeof mark - 1);
  (void)ignored;
}

// Writes the text it is handed: the clean-up's trace, which shows that its context came too.
void WritingCleanup(void* context) {
  const char* mark = static_cast<const char*>(context);
  ssize_t ignored = write(STDERR_FILENO, mark, strlen(mark));
  (void)ignored;
}

TEST(StrictIoCheck, ReportsRestoresCleansUpAndExitsWithTheNumber) {
  TempDir dir;
  int status = RunInChild(
      [] {
        static char mark[] = "cleaned up\n";
        SetTerminalRestorer(CountingRestorer);
        SetExitCleanup(WritingCleanup, mark);
        // A result of kOk must return to the caller; the next call must not, or the child would
        // exit with 0 and fail the check on its status.
        StrictIoCheck(kOk);
        StrictIoCheck(kDiskRead);
        _exit(0);
      },
      dir / "stderr");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kDiskRead);
  // The terminal is restored before the clean-up runs and the message comes last, so the whole
  // text also fixes the order.
  EXPECT_EQ(ReadFile(dir / "stderr"), "restored\ncleaned up\nRuntime error 100\n");

  // A clean-up taken back is not called.
  status = RunInChild(
      [] {
        static char mark[] = "cleaned up\n";
        SetExitCleanup(WritingCleanup, mark);
        SetExitCleanup(nullptr, nullptr);
        StrictIoCheck(kDiskWrite);
      },
      dir / "stderr");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(ReadFile(dir / "stderr"), "Runtime error 101\n");
}

TEST(FatalSignals, RestoreTheTerminalThenEndAsTheSignalWould) {
  TempDir dir;
  std::vector<int> signals = {SIGTERM, SIGHUP, SIGABRT};
#if !defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers these are left to the sanitizers' own reports.
  signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
  for (int signalNumber : signals) {
    int status = RunInChild(
        [&] {
          char name[] = "program";
          char* argv[] = {name, nullptr};
          InitPlatform(1, argv);
          SetTerminalRestorer(CountingRestorer);
          raise(signalNumber);
          // Reached only if the signal was survived, which the check for an ending by signal then
          // catches.
          _exit(0);
        },
        dir / "stderr");
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signalNumber) << " " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber) << strsignal(signalNumber);
    // One line exactly: the restorer ran, and ran only once, although the process still had to die
    // by the same signal afterwards.
    EXPECT_EQ(ReadFile(dir / "stderr"), "restored\n") << strsignal(signalNumber);
  }
}

}  // namespace
}  // namespace platform
