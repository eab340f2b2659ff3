/*
 * Runs one child program from fork to reaped status. Spawn builds the argument arrays and an error
 * pipe, forks, and lets StartChild set up signals, terminal and descriptors in the child before
 * execve. The parent learns through the pipe whether that worked, then relays the child's terminal
 * or simply waits, and turns the wait status into an exit code. Failures before or during the exec
 * come back as error numbers through StartErrorFromErrno.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/child.h"
#include "platform/child_pty.h"
#include "platform/dos_error.h"
#include "platform/redirections.h"

namespace platform::internal {
namespace {

// The pointers borrow the storage of `strings`, which must stay unchanged while they are in use.
// The extra slot holds the null that ends an execve array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child is given in place of the program's own standard descriptors.
struct ChildDescriptors {
  const Redirections* redirections;
  int terminal = -1;         // the child's pseudo-terminal, or -1: inherit
  bool controlling = false;  // the pseudo-terminal is its controlling terminal and input
};

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp,
                             const ChildDescriptors& descriptors, int errorPipe) {
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  // Ignored signals stay ignored across execve, and the parent ignores SIGINT and SIGQUIT at the
  // fork. SIGKILL and SIGSTOP refuse the change, which does no harm.
  for (int number = 1; number < NSIG; ++number) sigaction(number, &standard, nullptr);
  // The signal mask survives execve too.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A file the child creates with mode 0666 ends up 0600.
  umask(077);
  const Redirections& redirections = *descriptors.redirections;
  const int terminal = descriptors.terminal;
  bool ok = true;
  // A session of its own, so that the keys its terminal turns into signals reach it alone.
  if (terminal >= 0 && descriptors.controlling) {
    // TIOCSCTTY works only for a session leader, so setsid comes first.
    ok = setsid() >= 0 && ioctl(terminal, TIOCSCTTY, 0) == 0;
  }
  // A redirection wins over the terminal; with neither, descriptor 0 stays as inherited.
  int input = redirections.input.get();
  if (input < 0 && descriptors.controlling) input = terminal;
  int output = redirections.output.get() >= 0 ? redirections.output.get() : terminal;
  // Each step runs only if the ones before it succeeded, so errno still tells of the first failure
  // below.
  if (ok && input >= 0) ok = dup2(input, 0) == 0;
  if (ok && output >= 0) ok = dup2(output, 1) == 1;
  if (ok && terminal >= 0) ok = dup2(terminal, 2) == 2;
  if (ok) {
    // Whatever the program holds open (work files, the terminal) is not the child's.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      // Without close_range, each descriptor is marked in turn, up to 65536 at most. Marking
      // instead of closing keeps `errorPipe` usable if execve fails.
      long last = sysconf(_SC_OPEN_MAX);
      if (last < 0 || last > 65536) last = 65536;
      for (int fd = 3; fd < last; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    execve(program, argv, envp);
  }
  // Reached only when a step above failed or execve returned.
  int err = errno;
  ssize_t written = write(errorPipe, &err, sizeof err);
  (void)written;
  // Not exit(): that would run the parent's exit handlers and flush its stdio buffers a second
  // time.
  _exit(127);
}

// Ignores SIGINT and SIGQUIT for the life of the object, then restores the previous actions.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInterrupt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction oldInterrupt_;
  struct sigaction oldQuit_;
};

// Whether the child started: the pipe closes on its exec and brings the errno of an exec
// that failed, into `*startError`.
bool AwaitStart(int errorPipe, int* startError) {
  ssize_t got;
  do {
    got = read(errorPipe, startError, sizeof *startError);
  } while (got < 0 && errno == EINTR);
  // End of file gives 0 bytes: the exec closed the pipe. Only a whole int counts as a failed
  // start.
  return got != static_cast<ssize_t>(sizeof *startError);
}

// An exit code of 3 gives 3. A signal goes in the low byte with 1 (SIGINT) or 2 (others) above it:
// SIGINT gives 0x102, SIGKILL 0x209.
int EncodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    return (number & 0xFF) | ((number == SIGINT ? 1 : 2) << 8);
  }
  return 0;
}

}  // namespace

int Spawn(const std::string& program, std::vector<std::string>& arguments,
          std::vector<std::string>& environment, Redirections* redirections,
          ChildTerminal* terminal, int* exitStatus) {
  // Built before the fork, since the child may not allocate.
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return StartErrorFromErrno(errno, {});

  // Puts output still buffered here ahead of whatever the child writes.
  std::fflush(nullptr);
  Pty pty;
  const ChildTerminalMode mode = BeginChildTerminal(terminal, &pty);
  int result = kOk;
  {
    IgnoreInterrupts ignore;
    std::unique_ptr<UserTerminal> user;
    if (mode == ChildTerminalMode::kTerminal) user = std::make_unique<UserTerminal>();
    ChildDescriptors descriptors{redirections};
    if (mode != ChildTerminalMode::kShared) descriptors.terminal = pty.slave.get();
    descriptors.controlling = mode == ChildTerminalMode::kTerminal;
    pid_t pid = fork();
    if (pid == 0) StartChild(program.c_str(), argv.data(), envp.data(), descriptors, errorPipe[1]);
    // Saved before the calls below can change errno.
    int forkError = errno;
    // While this end stayed open, AwaitStart would never see the end of file.
    close(errorPipe[1]);
    redirections->CloseAll();
    // The child holds its terminal now; once it and its own children let go, reading ends.
    pty.slave.Reset();
    if (pid < 0) {
      result = StartErrorFromErrno(forkError, {});
    } else {
      int startError = 0;
      const bool started = AwaitStart(errorPipe[0], &startError);
      int status = 0;
      // A child that failed to start is still waited for, so that it leaves no zombie.
      const bool waited = started && mode != ChildTerminalMode::kShared
                              ? RelayUntilEnd(pid, pty.master.get(), terminal, user.get(), &status)
                              : WaitForChild(pid, &status);
      if (!started) {
        result = StartErrorFromErrno(startError, program);
      } else {
        *exitStatus = waited ? EncodeStatus(status) : 0;
      }
    }
  }
  close(errorPipe[0]);
  if (terminal != nullptr) terminal->End();
  return result;
}

bool WaitForChild(pid_t pid, int* status) {
  pid_t reaped;
  do {
    reaped = waitpid(pid, status, 0);
  } while (reaped < 0 && errno == EINTR);
  // False when waitpid fails for another reason than EINTR, such as ECHILD.
  return reaped == pid;
}

int StartErrorFromErrno(int err, std::string_view hostPath) {
  switch (err) {
    case ENOEXEC:
      return kBadFormat;
    case E2BIG:
    case ENOMEM:
    // fork reports a process limit as EAGAIN.
    case EAGAIN:
      return kNotEnoughMemory;
    default:
      return DosErrorFromErrno(err, IoDirection::kOther, hostPath);
  }
}

}  // namespace platform::internal
