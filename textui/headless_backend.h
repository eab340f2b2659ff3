#ifndef TEXTUI_HEADLESS_BACKEND_H_
#define TEXTUI_HEADLESS_BACKEND_H_

#include <string>
#include <string_view>
#include <vector>

#include "textui/console.h"

namespace textui {

// Reads a key script: one key a line, blanks around it ignored, blank lines and lines whose
// first non-blank is "#" skipped. A line is a key name ("Enter", "Esc", "Tab", "BackTab",
// "Backspace", "Space", "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Ins",
// "Del", "F1" to "F10", "Ctrl+A" to "Ctrl+Z"; any case), optionally followed by a repeat
// count ("Down 3"); or "Char " and one character; or "Text " and the characters to type, up
// to the end of the line. Characters are UTF-8 and stand for their code page 437 bytes.
// Returns false with `*error` naming the line and the fault when a line is none of these.
bool ParseKeyScript(std::string_view text, std::vector<int>* keys, std::string* error);

// The console of tests: 80 by 25 cells, keys from a script, screens into a record file.
class HeadlessConsole : public Console {
 public:
  // Plays the keys of the script file `scriptPath`; a script that cannot be read or parsed is
  // reported once on standard error and plays no key at all. `recordPath` (may be empty: no
  // record) is created on the first write, mode 0600, and appended to.
  HeadlessConsole(const std::string& scriptPath, const std::string& recordPath, bool colour);
  ~HeadlessConsole() override;

  bool colour() const override { return colour_; }
  void Refresh() override {}
  // Records the screen, then gives the next key of the script, or Esc once it ran out.
  int WaitKey() override;
  // Records "beep HERTZ MILLISECONDS".
  void Beep(int hertz, int milliseconds) override;

 protected:
  // What a child writes lands on the screen, to be recorded under the windows that follow.
  platform::ChildTerminalMode ChildMode() const override {
    return platform::ChildTerminalMode::kCaptured;
  }

 private:
  void Record(const std::string& text);

  std::vector<int> keys_;
  size_t next_ = 0;
  std::string recordPath_;
  int recordFd_ = -1;
  bool recordFailed_ = false;
  int screens_ = 0;
  bool colour_;
};

// The console when nobody watches: every wait ends at once with Esc, nothing is shown.
class UnattendedConsole : public Console {
 public:
  UnattendedConsole() : Console(80, 25) {}
  bool unattended() const override { return true; }
  void Refresh() override {}
  int WaitKey() override { return kKeyEsc; }
  void Beep(int, int) override {}
};

}  // namespace textui

#endif  // TEXTUI_HEADLESS_BACKEND_H_
