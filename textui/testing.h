#ifndef TEXTUI_TESTING_H_
#define TEXTUI_TESTING_H_

// Helpers for the toolkit's tests only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_dir.h"
#include "textui/console.h"
#include "textui/cp437.h"
#include "textui/headless_backend.h"
#include "textui/screen.h"
#include "textui/screen_record.h"

extern char** environ;

namespace textui::testing {

using testsupport::TempDir;

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Finished {
  int exitCode = -1;  // -1 when it did not end normally
  std::string out, err;
};

// Runs `argv` with the environment of this process without the TEXTUI_ variables and TMUX,
// plus `extraEnv` ("NAME=value"); standard input from /dev/null, standard output and error
// into files of `dir`.
inline Finished RunProgram(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, const TempDir& dir) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    if (variable.rfind("TEXTUI_", 0) == 0 || variable.rfind("TMUX", 0) == 0) continue;
    env.push_back(variable);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = dir.Path(".run_out"), err = dir.Path(".run_err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  Finished finished;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return finished;
  if (WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
  finished.out = ReadFile(out);
  finished.err = ReadFile(err);
  return finished;
}

// A program on PATH, or "" when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

inline std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The screen before a window: every cell different, so that any cell drawn or not put back
// shows.
inline void FillBackground(Screen& screen) {
  for (int y = 1; y <= screen.height(); ++y)
    for (int x = 1; x <= screen.width(); ++x)
      screen.At(x, y) = Cell{static_cast<uint8_t>('a' + (x + y) % 26),
                             static_cast<uint8_t>(0x40 + (x * 3 + y) % 16)};
}

inline Screen Background(int width = 80, int height = 25) {
  Screen screen(width, height);
  FillBackground(screen);
  return screen;
}

// The glyphs of columns x1 to x2 of row y.
inline std::string Glyphs(const Screen& screen, int x1, int x2, int y) {
  std::string out;
  for (int x = x1; x <= x2; ++x) AppendUtf8(Cp437Glyph(screen.At(x, y).ch), &out);
  return out;
}

inline void ExpectSameScreen(const Screen& actual, const Screen& expected,
                             const std::string& what) {
  ASSERT_EQ(actual.width(), expected.width()) << what;
  for (int y = 1; y <= expected.height(); ++y) {
    EXPECT_EQ(RowGlyphs(actual, y), RowGlyphs(expected, y)) << what << ", row " << y;
    for (int x = 1; x <= expected.width(); ++x)
      EXPECT_EQ(actual.At(x, y).attr, expected.At(x, y).attr)
          << what << ", column " << x << " row " << y;
  }
}

// What a headless console recorded while windows ran on it, and the screen they left.
struct HeadlessRun {
  std::vector<RecordEntry> entries;
  Screen after{0, 0};
};

// Plays `script` on a headless console over the background (its files in `dir`) while `show`
// runs windows on it.
template <typename Show>
HeadlessRun RunHeadless(const TempDir& dir, const std::string& script, bool colour, Show show) {
  WriteFile(dir.Path("keys"), script);
  std::remove(dir.Path("record").c_str());
  HeadlessConsole console(dir.Path("keys"), dir.Path("record"), colour);
  FillBackground(console.screen());
  show(console);
  HeadlessRun run;
  run.after = console.screen();
  std::string error;
  EXPECT_TRUE(ParseRecord(ReadFile(dir.Path("record")), &run.entries, &error)) << error;
  return run;
}

// A console of any size over the background that keeps every screen it shows and every beep.
class FilmConsole : public Console {
 public:
  FilmConsole(int width, int height, std::vector<int> keys = {}, bool colour = true)
      : Console(width, height), keys_(std::move(keys)), colour_(colour) {
    FillBackground(screen());
  }
  bool colour() const override { return colour_; }
  void Refresh() override { frames.push_back(screen()); }
  int WaitKey() override {
    ++waits;
    frames.push_back(screen());
    return next_ < keys_.size() ? keys_[next_++] : kKeyEsc;
  }
  void Beep(int hertz, int milliseconds) override {
    beeps.push_back(std::to_string(hertz) + " " + std::to_string(milliseconds) + " after frame " +
                    std::to_string(frames.size()));
  }

  std::vector<Screen> frames;
  std::vector<std::string> beeps;
  int waits = 0;

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
  bool colour_;
};

}  // namespace textui::testing

#endif  // TEXTUI_TESTING_H_
