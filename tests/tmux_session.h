#ifndef TESTS_TMUX_SESSION_H_
#define TESTS_TMUX_SESSION_H_

// A real terminal for the end-to-end tests: a tmux server of the test's own (its socket in the
// test's directory, no configuration read) running one shell command in a detached pane, keys
// sent as a person types them, the pane read back with capture-pane. Header only.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace testutil {

inline constexpr char kTmux[] = "/usr/bin/tmux";

inline bool HaveTmux() { return std::filesystem::exists(kTmux); }

class TmuxSession {
 public:
  // Runs `command` (a shell command line) in a pane of `width` by `height`. When the command
  // has ended, the pane's shell writes its exit status into the file "exit" in `dir` and stays,
  // so that the screen it left can still be read.
  TmuxSession(const TempDir& dir, const std::string& command, int width = 80, int height = 25)
      : socket_(dir.Path("tmux.socket")), exitFile_(dir.Path("exit")) {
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

  RunResult Command(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-u", "-f", "/dev/null", "-S", socket_});
    return RunInstalled(kTmux, args, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}, "/");
  }

  // Each of `keys` as tmux's send-keys names it ("Enter", "Escape", "Up", or text).
  void Keys(std::vector<std::string> keys) const {
    keys.insert(keys.begin(), {"send-keys", "-t", "t"});
    Command(keys);
  }

  // The pane as UTF-8 text, one row a line; with `escapes`, the colours as escape sequences.
  std::string Screen(bool escapes = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    if (escapes) args.push_back("-e");
    return Command(args).out;
  }
  // The pane's rows, 1 to its height (rows[0] stands for no row).
  std::vector<std::string> Rows(bool escapes = false) const {
    std::vector<std::string> rows = {"", ""};
    for (char c : Screen(escapes)) {
      if (c == '\n') {
        rows.emplace_back();
      } else {
        rows.back() += c;
      }
    }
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
  static bool WaitFor(Done done, int seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (done()) return true;
      usleep(50 * 1000);
    }
    return done();
  }
  bool WaitToShow(const std::string& text, int seconds = 20) const {
    return WaitFor([&] { return Shows(text); }, seconds);
  }

  // The command's exit status once it has ended, or -1 when it has not within `seconds`.
  int ExitStatus(int seconds = 20) const {
    std::string text;
    if (!WaitFor([&] { return ReadFileBytes(exitFile_, &text); }, seconds)) return -1;
    return std::stoi(text);
  }

 private:
  std::string socket_;
  std::string exitFile_;
  bool started_ = false;
};

}  // namespace testutil

#endif  // TESTS_TMUX_SESSION_H_
