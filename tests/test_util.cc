#include "tests/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/records.h"
#include "textui/screen_record.h"

namespace testutil {

namespace fs = std::filesystem;

bool InstallPrograms(const std::string& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return false;
  for (const std::string& name : names) {
    const std::string from = std::string(KD_BIN_DIR) + "/" + name;
    const std::string to = dir + "/" + name;
    if (!fs::is_regular_file(from)) return false;
    if (link(from.c_str(), to.c_str()) == 0) continue;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return false;
    fs::permissions(to, fs::status(from).permissions(), ec);
    if (ec) return false;
  }
  return true;
}

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* path, char** argv, char** envp, const char* cwd, int outFd,
                            int errFd) {
  setpgid(0, 0);
  int devNull = open("/dev/null", O_RDONLY);
  if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
  if (chdir(cwd) != 0) {
    static const char kMessage[] = "test_util: cannot enter the working directory\n";
    ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(126);
  }
  execve(path, argv, envp);
  static const char kMessage[] = "test_util: cannot start the program\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(127);
}

}  // namespace

RunResult RunInstalled(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd,
                       int timeoutSeconds) {
  RunResult result;
  std::vector<std::string> argStorage;
  argStorage.push_back(path);
  argStorage.insert(argStorage.end(), args.begin(), args.end());
  std::vector<std::string> envStorage = env;
  std::vector<char*> argv, envp;
  for (std::string& s : argStorage) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : envStorage) envp.push_back(s.data());
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    result.err = "pipe: " + std::string(strerror(errno));
    return result;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "pipe: " + std::string(strerror(errno));
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0)
    ExecChild(path.c_str(), argv.data(), envp.data(), cwd.c_str(), outPipe[1], errPipe[1]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    result.err = "fork: " + std::string(strerror(errno));
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  result.started = true;
  setpgid(pid, pid);  // also here, so that the kill below cannot race the child's own call

  const double deadline = Now() + timeoutSeconds;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = 2;
  while (openPipes > 0 && !result.timedOut) {
    int waitMs = static_cast<int>((deadline - Now()) * 1000);
    if (waitMs <= 0) {
      result.timedOut = true;
      break;
    }
    int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }

  int status = 0;
  for (;;) {
    if (result.timedOut) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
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
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  *bytes = content.str();
  return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

std::map<std::string, std::string> SnapshotTree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::string name = fs::relative(entry, dir, ec).string();
    if (it->is_symlink(ec)) {
      tree[name] = "-> " + fs::read_symlink(entry, ec).string();
    } else if (it->is_directory(ec)) {
      tree[name] = "<dir>";
    } else {
      std::string bytes;
      tree[name] = ReadFileBytes(entry.string(), &bytes) ? bytes : "<unreadable>";
    }
  }
  return tree;
}

bool ReadRecordedScreens(const std::string& recordPath, std::vector<textui::Screen>* screens,
                         std::string* error) {
  std::string text;
  if (!ReadFileBytes(recordPath, &text)) {
    *error = "cannot read " + recordPath;
    return false;
  }
  std::vector<textui::RecordEntry> entries;
  if (!textui::ParseRecord(text, &entries, error)) return false;
  screens->clear();
  for (const textui::RecordEntry& entry : entries) {
    if (entry.kind == textui::RecordEntry::Kind::kScreen) screens->push_back(entry.screen);
  }
  return true;
}

std::string ScreenText(const textui::Screen& screen, int x, int y, int width) {
  std::string out;
  for (int i = 0; i < width && x + i <= screen.width(); ++i) {
    out += static_cast<char>(screen.At(x + i, y).ch);
  }
  return out;
}

std::string HostRecordBytes(bool active, const std::string& directory) {
  common::HostRecord host;
  host.active = active;
  host.directory = directory;
  return common::EncodeHostRecord(host);
}

}  // namespace testutil
