#ifndef TESTS_PROCESS_RUNNER_H_
#define TESTS_PROCESS_RUNNER_H_

// A program started in the background, in a process group of its own, optionally on a
// pseudo-terminal of 80 by 25 whose output the test reads: for the tests that kill or signal
// a running program. Header only.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testutil {

inline double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class Process {
 public:
  // Starts `path` with `args` and exactly `env`, in `cwd`; on a terminal when `terminal`.
  Process(const std::string& path, const std::vector<std::string>& args,
          const std::vector<std::string>& env, const std::string& cwd, bool terminal) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (terminal) {
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      pid_ = forkpty(&master_, nullptr, nullptr, &size);
    } else {
      pid_ = fork();
    }
    if (pid_ == 0) {
      if (!terminal) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(path.c_str(), argp.data(), envp.data());
      _exit(127);
    }
    if (pid_ > 0 && !terminal) setpgid(pid_, pid_);
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Process() {
    if (pid_ > 0 && !reaped_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      Wait();
    }
    if (master_ >= 0) close(master_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Reads what the terminal shows until `needle` turns up or `seconds` pass.
  bool WaitForOutput(const std::string& needle, double seconds) {
    const double deadline = MonotonicSeconds() + seconds;
    while (output_.find(needle) == std::string::npos) {
      if (MonotonicSeconds() > deadline) return false;
      Drain(50);
    }
    return true;
  }
  // Keeps the terminal's output flowing for a while, so that the program never blocks on it.
  void Drain(int milliseconds) {
    if (master_ < 0) {
      usleep(static_cast<useconds_t>(milliseconds) * 1000);
      return;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, milliseconds) > 0) {
      char buffer[4096];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) output_.append(buffer, static_cast<size_t>(got));
    }
  }
  void Type(const std::string& bytes) {
    if (master_ >= 0 && write(master_, bytes.data(), bytes.size()) < 0) return;
  }
  const std::string& output() const { return output_; }

  // Waits for the program to end (draining its terminal) and returns its wait status; -1
  // when it is still running after `seconds`.
  int Wait(double seconds = 30) {
    if (reaped_) return status_;
    const double deadline = MonotonicSeconds() + seconds;
    for (;;) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        status_ = status;
        // Whatever the program started goes with it.
        kill(-pid_, SIGKILL);
        return status;
      }
      if (MonotonicSeconds() > deadline) return -1;
      Drain(5);
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::string output_;
};

}  // namespace testutil

#endif  // TESTS_PROCESS_RUNNER_H_
