#ifndef TESTS_TMUX_SESSION_H_
#define TESTS_TMUX_SESSION_H_

// A real terminal for the tests of every folder: a tmux server of the test's own (its socket in
// the test's directory, no configuration read) running one shell command in a detached pane,
// keys sent as a person types them, the pane read back with capture-pane. Header only.

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace testsupport {

inline constexpr char kTmux[] = "/usr/bin/tmux";

inline bool HaveTmux() { return Exists(kTmux); }

class TmuxSession {
 public:
  // Runs `command` (a shell command line) in a pane of `width` by `height`. When the command
  // has ended, the pane's shell writes its exit status into the file "exit" in `dir` and stays,
  // so that the screen it left can still be read.
  TmuxSession(const TempDir& dir, const std::string& command, int width = 80, int height = 25)
      : socket_(dir.Path("tmux.socket")), exitFile_(dir.Path("exit")), height_(height) {
    const std::string shell = command + "; echo $? > '" + exitFile_ + ".part'; mv '" + exitFile_ +
                              ".part' '" + exitFile_ + "'; exec sleep 600";
    started_ = Command({"new-session", "-d", "-s", "t", "-x", std::to_string(width), "-y",
                        std::to_string(height), shell})
                   .exitCode == 0;
  }
  ~TmuxSession() { Command({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Any tmux command on the session's server ("resize-window", "display-message", ...).
  RunResult Command(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-u", "-f", "/dev/null", "-S", socket_});
    return RunProcess(kTmux, args, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}, {.cwd = "/"});
  }

  // Each of `keys` as tmux's send-keys names it ("Enter", "Escape", "Up", "C-c", or text).
  void Keys(std::vector<std::string> keys) const {
    keys.insert(keys.begin(), {"send-keys", "-t", "t"});
    Command(keys);
  }

  // The pane as UTF-8 text, one row a line, with capture-pane's `flags` ("-e": the colours as
  // escape sequences; "-N": each row's trailing blanks kept).
  std::string Screen(const std::vector<std::string>& flags = {}) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Command(args).out;
  }
  // The pane's rows, 1 to its height (rows[0] stands for no row).
  std::vector<std::string> Rows(const std::vector<std::string>& flags = {}) const {
    std::vector<std::string> rows = {""};
    for (std::string& row : Split(Screen(flags))) rows.push_back(std::move(row));
    rows.resize(static_cast<size_t>(height_) + 1);
    return rows;
  }
  // Everything the pane has shown, its scrolled-off history included, wrapped lines joined.
  std::string History() const {
    return Command({"capture-pane", "-p", "-J", "-S", "-", "-t", "t"}).out;
  }
  bool Shows(const std::string& text) const {
    return Screen().find(text) != std::string::npos;
  }

  // Polls `done` every 50 ms for up to `seconds`.
  template <typename Done>
  static bool WaitFor(Done done, double seconds = 20) {
    for (double waited = 0; waited < seconds; waited += 0.05) {
      if (done()) return true;
      usleep(50 * 1000);
    }
    return done();
  }
  bool WaitToShow(const std::string& text, double seconds = 20) const {
    return WaitFor([&] { return Shows(text); }, seconds);
  }

  // The command's exit status once it has ended, or -1 when it has not within `seconds`.
  int ExitStatus(double seconds = 20) const {
    std::string text;
    if (!WaitFor([&] { return ReadFileBytes(exitFile_, &text); }, seconds)) return -1;
    return static_cast<int>(strtol(text.c_str(), nullptr, 10));
  }

 private:
  std::string socket_;
  std::string exitFile_;
  int height_;
  bool started_ = false;
};

}  // namespace testsupport

#endif  // TESTS_TMUX_SESSION_H_
