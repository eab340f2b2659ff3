#include "platform/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/paths.h"

namespace platform {
namespace {

void (*releaseTerminal)() = nullptr;
void (*reclaimTerminal)() = nullptr;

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
// would; empty entries are skipped, and the current directory is not searched.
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
      if (directory.empty()) continue;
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

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp,
                             const Redirections& redirections, int errorPipe) {
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number = 1; number < NSIG; ++number) sigaction(number, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  umask(077);
  bool ok = true;
  if (redirections.input >= 0) ok = ok && dup2(redirections.input, 0) == 0;
  if (redirections.output >= 0) ok = ok && dup2(redirections.output, 1) == 1;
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

int EncodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    return (number & 0xFF) | ((number == SIGINT ? 1 : 2) << 8);
  }
  return 0;
}

// Forks, starts the child and waits. The result tells whether the program started.
int Spawn(const std::string& program, std::vector<std::string> arguments,
          std::vector<std::string> environment, Redirections* redirections, int* exitStatus) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return StartErrorFromErrno(errno, {});

  std::fflush(nullptr);
  if (releaseTerminal != nullptr) releaseTerminal();
  int result = kOk;
  {
    IgnoreInterrupts ignore;
    pid_t pid = fork();
    if (pid == 0)
      StartChild(program.c_str(), argv.data(), envp.data(), *redirections, errorPipe[1]);
    int forkError = errno;
    close(errorPipe[1]);
    redirections->CloseAll();
    if (pid < 0) {
      result = StartErrorFromErrno(forkError, {});
    } else {
      int startError = 0;
      ssize_t got;
      do {
        got = read(errorPipe[0], &startError, sizeof startError);
      } while (got < 0 && errno == EINTR);
      int status = 0;
      pid_t waited;
      do {
        waited = waitpid(pid, &status, 0);
      } while (waited < 0 && errno == EINTR);
      if (got == static_cast<ssize_t>(sizeof startError)) {
        result = StartErrorFromErrno(startError, program);
      } else {
        *exitStatus = waited == pid ? EncodeStatus(status) : 0;
      }
    }
  }
  close(errorPipe[0]);
  if (reclaimTerminal != nullptr) reclaimTerminal();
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

  Redirections redirections;
  if (!OpenRedirections(tokens, &redirections)) {
    *exitStatus = 1;
    return kOk;
  }
  return Spawn(hostProgram, std::move(arguments), std::move(environment), &redirections,
               exitStatus);
}

void SetChildTerminalHooks(void (*release)(), void (*reclaim)()) {
  releaseTerminal = release;
  reclaimTerminal = reclaim;
}

}  // namespace platform
