#include "platform/child_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/redirections.h"
#include "platform/spawn.h"

namespace platform::internal {
namespace {

// Keys beyond this wait in the user's terminal until the child reads.
constexpr size_t kMaxPendingKeys = 4096;
// Once the child has ended, how long its terminal may stay quiet before the run is over: a
// process it left behind may hold the terminal open without writing.
constexpr int kQuietAfterEndMs = 100;
// Where the system cannot watch the child's end, how often to look.
constexpr int kEndPollMs = 10;

// A pseudo-terminal of `rows` by `columns` with the terminal modes `modes` (null: the
// system's defaults), its master side not blocking.
bool OpenPty(int rows, int columns, const termios* modes, Pty* pty) {
  pty->master.Reset(AboveStandard(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)));
  const int master = pty->master.get();
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    return false;
  }
  pty->slave.Reset(AboveStandard(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)));
  if (pty->slave.get() < 0) return false;
  if (modes != nullptr && tcsetattr(pty->slave.get(), TCSANOW, modes) != 0) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
  int flags = fcntl(master, F_GETFL);
  return flags >= 0 && fcntl(master, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Passes on to the child's terminal what of `*pending` it takes now; keys it refuses are
// dropped.
void PassKeys(int master, std::string* pending) {
  ssize_t put = write(master, pending->data(), pending->size());
  if (put > 0) {
    pending->erase(0, static_cast<size_t>(put));
  } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
    pending->clear();
  }
}

}  // namespace

ChildTerminalMode BeginChildTerminal(ChildTerminal* terminal, Pty* pty) {
  ChildTerminalMode mode = ChildTerminalMode::kShared;
  int rows = 25, columns = 80;
  if (terminal != nullptr) mode = terminal->Begin(&rows, &columns);
  if (mode == ChildTerminalMode::kShared) return mode;
  termios userModes;
  const bool haveModes = mode == ChildTerminalMode::kTerminal && tcgetattr(0, &userModes) == 0;
  if (rows < 1 || columns < 1 || !OpenPty(rows, columns, haveModes ? &userModes : nullptr, pty)) {
    return ChildTerminalMode::kShared;
  }
  return mode;
}

UserTerminal::UserTerminal() {
  haveModes_ = tcgetattr(0, &userModes_) == 0;
  sigemptyset(&taken_);
  for (int number : {SIGWINCH, SIGTERM, SIGHUP}) sigaddset(&taken_, number);
  sigprocmask(SIG_BLOCK, &taken_, &oldMask_);
  signals_ = signalfd(-1, &taken_, SFD_CLOEXEC | SFD_NONBLOCK);
  MakeRaw();
}

UserTerminal::~UserTerminal() {
  RestoreModes();
  if (signals_ >= 0) close(signals_);
  sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  // Whoever draws on the terminal learns of a resize the child's run took.
  if (resized_) raise(SIGWINCH);
}

void UserTerminal::TakeSignals(int master, ChildTerminal* terminal) {
  signalfd_siginfo info;
  while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int number = static_cast<int>(info.ssi_signo);
    if (number == SIGWINCH) {
      winsize size{};
      if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) continue;
      ioctl(master, TIOCSWINSZ, &size);
      terminal->Resized(size.ws_row, size.ws_col);
      resized_ = true;
      continue;
    }
    RestoreModes();
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);
    // Still here: the program ignores or handles it, and the child's run goes on.
    sigprocmask(SIG_BLOCK, &one, nullptr);
    MakeRaw();
  }
}

void UserTerminal::MakeRaw() {
  if (!haveModes_) return;
  termios raw = userModes_;
  cfmakeraw(&raw);
  tcsetattr(0, TCSADRAIN, &raw);
}

void UserTerminal::RestoreModes() {
  if (haveModes_) tcsetattr(0, TCSADRAIN, &userModes_);
}

bool RelayUntilEnd(pid_t pid, int master, ChildTerminal* terminal, UserTerminal* user,
                   int* status) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false, waitFailed = false;
  bool outputOpen = true, inputOpen = user != nullptr, copyOpen = user != nullptr;
  std::string pending;
  char buffer[16384];
  for (;;) {
    if (!ended) {
      pid_t waited = waitpid(pid, status, WNOHANG);
      if (waited == pid || (waited < 0 && errno != EINTR)) {
        ended = true;
        waitFailed = waited != pid;
      }
    }
    if (ended && !outputOpen) break;
    pollfd fds[4];
    nfds_t count = 0;
    int out = -1, in = -1, sig = -1;
    if (outputOpen) {
      out = static_cast<int>(count);
      fds[count++] = {master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    }
    if (inputOpen && pending.size() < kMaxPendingKeys) {
      in = static_cast<int>(count);
      fds[count++] = {0, POLLIN, 0};
    }
    // Readable once the child has ended; the wait at the top of the loop reaps it.
    if (!ended && pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    if (user != nullptr && user->signals() >= 0) {
      sig = static_cast<int>(count);
      fds[count++] = {user->signals(), POLLIN, 0};
    }
    const int timeout = ended ? kQuietAfterEndMs : (pidfd < 0 ? kEndPollMs : -1);
    int ready = poll(fds, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0 && ended) break;
    if (out >= 0 && (fds[out].revents & POLLOUT) != 0 && !pending.empty()) {
      PassKeys(master, &pending);
    }
    if (out >= 0 && (fds[out].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        const size_t size = static_cast<size_t>(got);
        if (copyOpen) copyOpen = WriteAll(1, buffer, size) == kOk;
        terminal->Output(buffer, size);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // EIO: whatever held the child's terminal has closed it.
        outputOpen = false;
        pending.clear();
      }
    }
    if (in >= 0 && (fds[in].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got > 0) {
        pending.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputOpen = false;
      }
    }
    if (sig >= 0 && (fds[sig].revents & POLLIN) != 0) user->TakeSignals(master, terminal);
  }
  if (pidfd >= 0) close(pidfd);
  if (!ended) waitFailed = !WaitForChild(pid, status);
  return !waitFailed;
}

}  // namespace platform::internal
