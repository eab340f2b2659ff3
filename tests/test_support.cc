/*
 * Wraps POSIX calls so that tests can handle whole files, run programs and change process-wide
 * state for a while. RunProcess is the core: it makes pipes, forks, lets ExecChild wire them to
 * the child's standard streams, then feeds input and gathers output in one poll loop before it
 * reaps the child, all against one deadline. RunInChild forks without exec, to run a function of
 * the test itself. The scoped classes change state that the whole process shares, so overlapping
 * objects must go in reverse order of creation.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a string
  // literal.
  char pattern[] = "/tmp/kd_test_XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  // close can report a write error that no write call returned, so its result counts too.
  return close(fd) == 0 && written == bytes.size();
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  char buffer[65536];
  bool failed = false;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A directory cannot be read at all; a file under /proc can end mid-read.
    failed = got < 0 && data.empty();
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (failed) return false;
  *bytes = std::move(data);
  return true;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return std::nullopt;
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // With a comma as separator, "a,,b," gives "a", "" and "b": after the last comma start is 5, the
  // size, so no empty piece follows. Empty text gives no pieces.
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

namespace {

// Seconds on the monotonic clock, so that setting the system time cannot move a deadline.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void WriteMessage(const char* message) {
  ssize_t ignored = write(2, message, strlen(message));
  (void)ignored;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* path, char** argv, char** envp, const char* cwd, int inFd,
                            int outFd, int errFd) {
  // A session of its own: no controlling terminal, and the whole group can be killed.
  setsid();
  if (inFd < 0) inFd = open("/dev/null", O_RDONLY);
  // The copies dup2 makes on 0, 1 and 2 stay open across exec, while the O_CLOEXEC pipe ends close
  // there. Standard error is in place before the later steps, so their messages reach
  // RunResult::err.
  if (inFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
  if (cwd[0] != '\0' && chdir(cwd) != 0) {
    WriteMessage("test_support: cannot enter the working directory\n");
    _exit(126);
  }
  // The directory has changed by now, so a relative path is looked up from cwd. execve does not
  // search PATH.
  execve(path, argv, envp);
  WriteMessage("test_support: cannot start the program\n");
  _exit(127);
}

void ClosePipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

RunResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const RunOptions& options) {
  // A program that ends before reading all its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  std::vector<std::string> argStorage = {path};
  argStorage.insert(argStorage.end(), args.begin(), args.end());
  std::vector<std::string> envStorage = env;
  std::vector<char*> argv, envp;
  // argv and envp point into the two storage vectors, which must not change from here until the
  // fork. Building them before it keeps memory allocation out of the child.
  for (std::string& s : argStorage) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : envStorage) envp.push_back(s.data());
  envp.push_back(nullptr);

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if ((options.input && pipe2(inPipe, O_CLOEXEC) != 0) || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "pipe: " + std::string(strerror(errno));
    ClosePipe(inPipe);
    ClosePipe(outPipe);
    ClosePipe(errPipe);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    ExecChild(path.c_str(), argv.data(), envp.data(), options.cwd.c_str(), inPipe[0], outPipe[1],
              errPipe[1]);
  }
  // The parent must drop its copies of the child's ends: while it held a write end itself, the
  // output pipes would never reach end of file and the loop below would run to the deadline.
  for (int* end : {&inPipe[0], &outPipe[1], &errPipe[1]}) {
    if (*end >= 0) close(*end);
    *end = -1;
  }
  if (pid < 0) {
    result.err = "fork: " + std::string(strerror(errno));
    ClosePipe(inPipe);
    ClosePipe(outPipe);
    ClosePipe(errPipe);
    return result;
  }
  result.started = true;

  // The input goes in as the output comes out, so that neither side can block the other.
  const std::string_view input = options.input ? std::string_view(*options.input) : "";
  size_t written = 0;
  if (inPipe[1] >= 0 && input.empty()) ClosePipe(inPipe);
  // A blocking write of more than the pipe has room for would stop the parent from draining the
  // output. Non-blocking, it takes what fits and poll says when to go on.
  if (inPipe[1] >= 0) fcntl(inPipe[1], F_SETFL, fcntl(inPipe[1], F_GETFL) | O_NONBLOCK);
  const double deadline = Now() + options.timeoutSeconds;
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // The cast cuts fractions, so with 0.4 ms left waitMs is 0 and the run counts as timed out.
    const int waitMs = static_cast<int>((deadline - Now()) * 1000);
    if (waitMs <= 0) {
      result.timedOut = true;
      break;
    }
    const int ready = poll(fds, 3, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips negative descriptors, so -1 retires this stream, and the loop ends once both
        // outputs are retired. A descendant that keeps an output open holds the loop up even after
        // the program itself has ended.
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(fds[2].fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // Closing after the last byte gives the child its end of file. A child that has closed its
      // input makes write fail with EPIPE, which ends the feeding but not the run.
      if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }

  int status = 0;
  for (;;) {
    if (result.timedOut) {
      // The group exists only once the child has called setsid, so the second kill covers a child
      // that has not got that far. The pid cannot have been reused, as it is not yet reaped.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    // A program may close its outputs and run on, so this checks every 2 ms until the deadline,
    // and blocks only after the kill.
    const pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      if (Now() >= deadline) {
        result.timedOut = true;
      } else {
        usleep(2000);
      }
    }
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    bool dropped = false;
    // Prefixes are matched against the whole "NAME=value" entry: "HOME=" drops just HOME, while
    // "HOME" would also drop HOMEDIR.
    for (const std::string& prefix : prefixes) dropped = dropped || variable.starts_with(prefix);
    if (!dropped) env.emplace_back(variable);
  }
  return env;
}

int RunInChild(const std::function<void()>& body, const std::string& stderrPath) {
  // Output still buffered at the fork would be copied into the child and could be written twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!stderrPath.empty()) {
      const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(90);
      close(fd);
    }
    body();
    _exit(0);
  }
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  // This is a raw wait status: exit code 90 arrives as 23040 (90 * 256) and needs WEXITSTATUS. It
  // is -1 when fork failed.
  return status;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  // Copied at once, since setenv may invalidate the pointer from getenv. An unset variable leaves
  // old_ without a value, unlike an empty one, and is unset again at the end.
  if (old != nullptr) old_ = old;
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedCwd::ScopedCwd(const std::string& directory) {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) != nullptr) old_ = buffer;
  ok_ = chdir(directory.c_str()) == 0;
}

ScopedCwd::~ScopedCwd() {
  // Going on in the wrong directory would mislead every later relative path, so the process ends
  // instead.
  if (!old_.empty() && chdir(old_.c_str()) != 0) abort();
}

}  // namespace testsupport
