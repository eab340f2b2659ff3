#include "platform/init.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/fault.h"
#include "platform/internal.h"
#include "platform/paths.h"

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_UNDER_SANITIZER 1
#endif
#endif

namespace platform {
namespace {

// What ends the process from wherever it stands needs: the signal handlers and the strict I/O
// check are handed no run (a signal handler can be handed nothing at all), so they find the
// terminal's restorer and the run's clean-up here. Process-wide for that reason alone.
struct {
  void (*volatile restoreTerminal)() = nullptr;
  void (*cleanup)(void*) = nullptr;
  void* context = nullptr;
} processEnd;

// Gives the user back a usable terminal, then ends the process as the signal would have.
void OnFatalSignal(int signalNumber) {
  RestoreTerminal();
  // The handler was reset to the default on entry (SA_RESETHAND); raised again, the signal
  // ends the process once this handler returns.
  raise(signalNumber);
}

void InstallHandler(int signalNumber) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(signalNumber, &action, nullptr);
}

void ArmFaultsFromEnvironment() {
  std::string text = HostEnvironmentValue("DOS_FAULTS");
  if (text.empty()) return;
  if (!ParseFaults(text)) {
    std::string note = "DOS_FAULTS not understood, no faults armed: " + text + "\n";
    ssize_t ignored = write(STDERR_FILENO, note.data(), note.size());
    (void)ignored;
  }
}

}  // namespace

void InitPlatform(int argc, char** argv) {
  internal::SetProgramArguments(argc, argv);
  BuildProgramEnvironment();
  ArmFaultsFromEnvironment();
  InstallHandler(SIGTERM);
  InstallHandler(SIGHUP);
  InstallHandler(SIGABRT);
#ifndef PLATFORM_UNDER_SANITIZER
  // The sanitizers report these themselves; a handler of ours would hide their report.
  InstallHandler(SIGSEGV);
  InstallHandler(SIGBUS);
  InstallHandler(SIGFPE);
#endif
}

void KeepMemoryPrivate() {
  // Not dumpable: no core, and ptrace and /proc/PID/mem are closed to other processes of the
  // user. The limit also covers a system that dumps the non-dumpable for root, and the
  // children (PGP holds the pass phrase too).
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct rlimit core;
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
}

void SetTerminalRestorer(void (*restore)()) { processEnd.restoreTerminal = restore; }

void SetExitCleanup(void (*cleanup)(void* context), void* context) {
  processEnd.cleanup = cleanup;
  processEnd.context = context;
}

void RunExitCleanup() {
  void (*cleanup)(void*) = processEnd.cleanup;
  void* context = processEnd.context;
  processEnd.cleanup = nullptr;
  processEnd.context = nullptr;
  if (cleanup != nullptr) cleanup(context);
}

void RestoreTerminal() {
  void (*restore)() = processEnd.restoreTerminal;
  if (restore != nullptr) restore();
}

}  // namespace platform
