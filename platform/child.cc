#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/paths.h"

namespace platform {
namespace {

ChildTerminal* childTerminal = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class TokenKind { kWord, kInput, kOutput, kAppend };

struct Token {
  TokenKind kind;
  std::string text;
};

// The DOS C run-time splitting. With `redirections`, an unquoted "<", ">" or ">>" also ends the
// word before it and stands as a token of its own.
std::vector<Token> Tokenize(std::string_view text, bool redirections) {
  std::vector<Token> tokens;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    if (redirections && (text[i] == '<' || text[i] == '>')) {
      if (text[i] == '<') {
        tokens.push_back({TokenKind::kInput, {}});
        ++i;
      } else if (i + 1 < text.size() && text[i + 1] == '>') {
        tokens.push_back({TokenKind::kAppend, {}});
        i += 2;
      } else {
        tokens.push_back({TokenKind::kOutput, {}});
        ++i;
      }
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < text.size()) {
      char c = text[i];
      if (c == '\\') {
        size_t count = 0;
        while (i < text.size() && text[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < text.size() && text[i] == '"') {
          word.append(count / 2, '\\');
          if (count % 2 == 1) {
            word.push_back('"');
            ++i;
          }
        } else {
          word.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && IsBlank(c)) break;
      if (!quoted && redirections && (c == '<' || c == '>')) break;
      word.push_back(c);
      ++i;
    }
    tokens.push_back({TokenKind::kWord, std::move(word)});
  }
  return tokens;
}

bool BeginsWithDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// A path that does not depend on the current directory: a host path from "/", a DOS-form
// path with its drive, or from the root of the first drive.
bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/') return true;
  return BeginsWithDrive(path) || (path[0] == '\\' && IsDosForm(path));
}

bool HasDirectoryPart(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos || BeginsWithDrive(name);
}

// The host path of an existing program file given with its directory (or relative to the
// current one), trying the lower-case base name for a ".EXE" or ".COM" that is not there.
// A program that does not exist keeps its own name, so that the start reports it.
int ResolveGivenProgram(std::string_view program, std::string* hostPath) {
  int result = ToHostPath(program, hostPath);
  if (result != kOk) return result;
  if (FileExists(*hostPath)) return kOk;
  std::string fallback = ProgramNameFallback(program);
  if (fallback.empty()) return kOk;
  std::string candidate;
  if (ToHostPath(fallback, &candidate) == kOk && FileExists(candidate)) {
    *hostPath = candidate;
  }
  return kOk;
}

std::vector<std::string> BlockStrings(const char* block, size_t size) {
  std::vector<std::string> strings;
  size_t offset = 0;
  while (block != nullptr && offset < size && block[offset] != '\0') {
    size_t length = strnlen(block + offset, size - offset);
    strings.emplace_back(block + offset, length);
    offset += length + 1;
  }
  return strings;
}

// A program without a directory part, looked up on the child's own PATH, as an interpreter
// would; empty and relative entries are skipped, so the current directory is never searched
// (a program planted there would get the pass phrase).
bool SearchPath(const std::vector<std::string>& environment, std::string_view name,
                std::string* hostPath) {
  std::string_view path;
  for (const std::string& entry : environment) {
    if (entry.compare(0, 5, "PATH=") == 0) {
      path = std::string_view(entry).substr(5);
      break;
    }
  }
  std::vector<std::string> names{std::string(name)};
  std::string fallback = ProgramNameFallback(name);
  if (!fallback.empty()) names.push_back(fallback);
  for (const std::string& candidateName : names) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view directory = path.substr(start, end - start);
      start = end + 1;
      if (!IsAbsolutePath(directory)) continue;
      std::string candidate;
      if (ToHostPath(JoinPath(directory, candidateName), &candidate) == kOk &&
          FileExists(candidate)) {
        *hostPath = candidate;
        return true;
      }
    }
  }
  return false;
}

// Keeps a descriptor away from 0 to 2, which the child's redirections overwrite.
int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  close(fd);
  errno = err;
  return moved;
}

// A work file made fresh: whatever entry had the name goes, and the new file is created
// exclusively, never through a link, readable by the user alone.
int CreateFresh(const std::string& hostPath) {
  if (CheckFault(FaultOp::kCreate) != kOk) return -1;
  if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return -1;
  return open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenAppend(const std::string& hostPath) {
  if (CheckFault(FaultOp::kOpen) != kOk) return -1;
  // O_NONBLOCK keeps a FIFO of that name from stalling the run; it is no regular file anyway.
  int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) == 0) {
      return fd;
    }
    close(fd);
  }
  return CreateFresh(hostPath);
}

int OpenInput(const std::string& hostPath) {
  if (CheckFault(FaultOp::kOpen) != kOk) return -1;
  return open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
}

struct Redirections {
  int input = -1;
  int output = -1;

  ~Redirections() { CloseAll(); }
  void CloseAll() {
    if (input >= 0) close(input);
    if (output >= 0) close(output);
    input = output = -1;
  }
};

// Opens every redirection, left to right, as an interpreter would; the last one of each
// direction is the one the child gets. False when one cannot be opened.
bool OpenRedirections(const std::vector<Token>& tokens, Redirections* redirections) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::kWord) continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].kind != TokenKind::kWord) return false;
    std::string hostPath;
    if (ToHostPath(tokens[i + 1].text, &hostPath) != kOk || hostPath.empty()) return false;
    int fd = -1;
    switch (tokens[i].kind) {
      case TokenKind::kInput:
        fd = OpenInput(hostPath);
        break;
      case TokenKind::kOutput:
        fd = CreateFresh(hostPath);
        break;
      case TokenKind::kAppend:
        fd = OpenAppend(hostPath);
        break;
      case TokenKind::kWord:
        break;
    }
    fd = AboveStandard(fd);
    if (fd < 0) return false;
    int& slot = tokens[i].kind == TokenKind::kInput ? redirections->input : redirections->output;
    if (slot >= 0) close(slot);
    slot = fd;
    ++i;
  }
  return true;
}

std::string HostArgument(const std::string& word) {
  if (!BeginsWithDrive(word)) return word;
  std::string hostPath;
  if (ToHostPath(word, &hostPath) != kOk) return word;
  return hostPath;
}

void TranslatePgpPath(std::vector<std::string>* environment) {
  for (std::string& entry : *environment) {
    if (entry.compare(0, 8, "PGPPATH=") != 0) continue;
    std::string value = entry.substr(8);
    if (!IsDosForm(value)) continue;
    std::string hostPath;
    if (ToHostPath(value, &hostPath) != kOk) continue;
    if (value.back() == '\\' && (hostPath.empty() || hostPath.back() != '/')) hostPath += '/';
    entry = "PGPPATH=" + hostPath;
  }
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int StartErrorFromErrno(int err, std::string_view hostPath) {
  switch (err) {
    case ENOEXEC:
      return kBadFormat;
    case E2BIG:
    case ENOMEM:
    case EAGAIN:
      return kNotEnoughMemory;
    default:
      return DosErrorFromErrno(err, IoDirection::kOther, hostPath);
  }
}

// The pseudo-terminal of one child run.
struct Pty {
  int master = -1;
  int slave = -1;

  ~Pty() {
    CloseSlave();
    if (master >= 0) close(master);
  }
  void CloseSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }
};

// A pseudo-terminal of `rows` by `columns` with the terminal modes `modes` (null: the
// system's defaults), its master side not blocking.
bool OpenPty(int rows, int columns, const termios* modes, Pty* pty) {
  pty->master = AboveStandard(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  char name[128];
  if (pty->master < 0 || grantpt(pty->master) != 0 || unlockpt(pty->master) != 0 ||
      ptsname_r(pty->master, name, sizeof name) != 0) {
    return false;
  }
  pty->slave = AboveStandard(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (pty->slave < 0) return false;
  if (modes != nullptr && tcsetattr(pty->slave, TCSANOW, modes) != 0) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(pty->master, TIOCSWINSZ, &size);
  int flags = fcntl(pty->master, F_GETFL);
  return flags >= 0 && fcntl(pty->master, F_SETFL, flags | O_NONBLOCK) == 0;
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
  for (int number = 1; number < NSIG; ++number) sigaction(number, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  umask(077);
  const Redirections& redirections = *descriptors.redirections;
  const int terminal = descriptors.terminal;
  bool ok = true;
  // A session of its own, so that the keys its terminal turns into signals reach it alone.
  if (terminal >= 0 && descriptors.controlling) {
    ok = setsid() >= 0 && ioctl(terminal, TIOCSCTTY, 0) == 0;
  }
  int input = redirections.input;
  if (input < 0 && descriptors.controlling) input = terminal;
  int output = redirections.output >= 0 ? redirections.output : terminal;
  if (ok && input >= 0) ok = dup2(input, 0) == 0;
  if (ok && output >= 0) ok = dup2(output, 1) == 1;
  if (ok && terminal >= 0) ok = dup2(terminal, 2) == 2;
  if (ok) {
    // Whatever the program holds open (work files, the terminal) is not the child's.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      long last = sysconf(_SC_OPEN_MAX);
      if (last < 0 || last > 65536) last = 65536;
      for (int fd = 3; fd < last; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    execve(program, argv, envp);
  }
  int err = errno;
  ssize_t written = write(errorPipe, &err, sizeof err);
  (void)written;
  _exit(127);
}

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

// The user's terminal while a child has its own: raw, so that every key reaches the child,
// and the signals that concern the terminal taken through a descriptor, so that a resize
// reaches the child's terminal and an ending signal finds the user's modes restored.
class UserTerminal {
 public:
  UserTerminal() {
    haveModes_ = tcgetattr(0, &userModes_) == 0;
    sigemptyset(&taken_);
    for (int number : {SIGWINCH, SIGTERM, SIGHUP}) sigaddset(&taken_, number);
    sigprocmask(SIG_BLOCK, &taken_, &oldMask_);
    signals_ = signalfd(-1, &taken_, SFD_CLOEXEC | SFD_NONBLOCK);
    MakeRaw();
  }
  ~UserTerminal() {
    RestoreModes();
    if (signals_ >= 0) close(signals_);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    // Whoever draws on the terminal learns of a resize the child's run took.
    if (resized_) raise(SIGWINCH);
  }
  UserTerminal(const UserTerminal&) = delete;
  UserTerminal& operator=(const UserTerminal&) = delete;

  int signals() const { return signals_; }

  // Handles the signals that came: a resize goes on to the child's terminal `master` and to
  // `terminal`; an ending signal is delivered with the user's modes back in place.
  void TakeSignals(int master, ChildTerminal* terminal) {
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

 private:
  void MakeRaw() {
    if (!haveModes_) return;
    termios raw = userModes_;
    cfmakeraw(&raw);
    tcsetattr(0, TCSADRAIN, &raw);
  }
  void RestoreModes() {
    if (haveModes_) tcsetattr(0, TCSADRAIN, &userModes_);
  }

  termios userModes_{};
  bool haveModes_ = false;
  sigset_t taken_, oldMask_;
  int signals_ = -1;
  bool resized_ = false;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Keys beyond this wait in the user's terminal until the child reads.
constexpr size_t kMaxPendingKeys = 4096;
// Once the child has ended, how long its terminal may stay quiet before the run is over: a
// process it left behind may hold the terminal open without writing.
constexpr int kQuietAfterEndMs = 100;
// Where the system cannot watch the child's end, how often to look.
constexpr int kEndPollMs = 10;

// Carries the child's output to `terminal` (and, with `user`, to standard output, while the
// keyboard goes to the child) until the child has ended and its terminal has nothing more to
// say; then reaps it into `*status`. False when the child could not be waited for.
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
      ssize_t put = write(master, pending.data(), pending.size());
      if (put > 0) {
        pending.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
        pending.clear();
      }
    }
    if (out >= 0 && (fds[out].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        const size_t size = static_cast<size_t>(got);
        if (copyOpen) copyOpen = WriteAll(1, buffer, size);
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
  if (!ended) {
    pid_t waited;
    do {
      waited = waitpid(pid, status, 0);
    } while (waited < 0 && errno == EINTR);
    waitFailed = waited != pid;
  }
  return !waitFailed;
}

int EncodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    return (number & 0xFF) | ((number == SIGINT ? 1 : 2) << 8);
  }
  return 0;
}

// Forks, starts the child and waits. The result tells whether the program started.
int Spawn(const std::string& program, std::vector<std::string>& arguments,
          std::vector<std::string>& environment, Redirections* redirections, int* exitStatus) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return StartErrorFromErrno(errno, {});

  std::fflush(nullptr);
  ChildTerminal* terminal = childTerminal;
  ChildTerminalMode mode = ChildTerminalMode::kShared;
  int rows = 25, columns = 80;
  if (terminal != nullptr) mode = terminal->Begin(&rows, &columns);
  Pty pty;
  if (mode != ChildTerminalMode::kShared) {
    termios userModes;
    const bool haveModes = mode == ChildTerminalMode::kTerminal && tcgetattr(0, &userModes) == 0;
    if (rows < 1 || columns < 1 || !OpenPty(rows, columns, haveModes ? &userModes : nullptr, &pty))
      mode = ChildTerminalMode::kShared;
  }
  int result = kOk;
  {
    IgnoreInterrupts ignore;
    std::unique_ptr<UserTerminal> user;
    if (mode == ChildTerminalMode::kTerminal) user = std::make_unique<UserTerminal>();
    ChildDescriptors descriptors{redirections};
    if (mode != ChildTerminalMode::kShared) descriptors.terminal = pty.slave;
    descriptors.controlling = mode == ChildTerminalMode::kTerminal;
    pid_t pid = fork();
    if (pid == 0) StartChild(program.c_str(), argv.data(), envp.data(), descriptors, errorPipe[1]);
    int forkError = errno;
    close(errorPipe[1]);
    redirections->CloseAll();
    // The child holds its terminal now; once it and its own children let go, reading ends.
    pty.CloseSlave();
    if (pid < 0) {
      result = StartErrorFromErrno(forkError, {});
    } else {
      int startError = 0;
      ssize_t got;
      do {
        got = read(errorPipe[0], &startError, sizeof startError);
      } while (got < 0 && errno == EINTR);
      const bool started = got != static_cast<ssize_t>(sizeof startError);
      int status = 0;
      bool waited;
      if (started && mode != ChildTerminalMode::kShared) {
        waited = RelayUntilEnd(pid, pty.master, terminal, user.get(), &status);
      } else {
        pid_t reaped;
        do {
          reaped = waitpid(pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        waited = reaped == pid;
      }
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

}  // namespace

std::vector<std::string> SplitDosArguments(std::string_view text) {
  std::vector<std::string> words;
  for (Token& token : Tokenize(text, false)) words.push_back(std::move(token.text));
  return words;
}

int RunChild(std::string_view commandLine, bool throughInterpreter, const char* envBlock,
             size_t envSize, int* exitStatus) {
  *exitStatus = 0;
  std::vector<std::string> environment = BlockStrings(envBlock, envSize);
  TranslatePgpPath(&environment);

  // The words that are neither an operator nor its target; with the interpreter the first of
  // them is the program, wherever the redirections stand.
  std::vector<Token> tokens;
  std::vector<std::string> words;
  if (throughInterpreter) {
    tokens = Tokenize(commandLine, true);
  } else if (!commandLine.empty() && commandLine[0] == '"') {
    // A program path quoted to keep its blanks: the first word by the same rules.
    tokens = Tokenize(commandLine, false);
  } else {
    size_t blank = commandLine.find(' ');
    words.emplace_back(commandLine.substr(0, blank));
    if (blank != std::string_view::npos) tokens = Tokenize(commandLine.substr(blank), false);
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::kWord) {
      ++i;
      continue;
    }
    words.push_back(tokens[i].text);
  }
  if (words.empty() || words.front().empty()) return kFileNotFound;

  const std::string& program = words.front();
  std::string hostProgram;
  if (throughInterpreter && !HasDirectoryPart(program)) {
    if (!SearchPath(environment, program, &hostProgram)) return kFileNotFound;
  } else {
    int result = ResolveGivenProgram(program, &hostProgram);
    if (result != kOk) return result;
    // A program that is not there is reported before anything is redirected or handed over.
    struct stat info;
    if (stat(hostProgram.c_str(), &info) != 0) {
      return StartErrorFromErrno(errno, hostProgram);
    }
  }

  std::vector<std::string> arguments{hostProgram};
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(HostArgument(words[i]));

  // A file the redirection could not make is not the child's output, whatever it holds: the
  // run fails, so that nobody reads it as such.
  Redirections redirections;
  if (!OpenRedirections(tokens, &redirections)) return kAccessDenied;
  int result = Spawn(hostProgram, arguments, environment, &redirections, exitStatus);
  // The environment holds the pass phrase; the arguments may name what it protects.
  for (std::vector<std::string>* strings : {&arguments, &environment}) {
    for (std::string& text : *strings) explicit_bzero(text.data(), text.size());
  }
  return result;
}

void SetChildTerminal(ChildTerminal* terminal) { childTerminal = terminal; }

}  // namespace platform
