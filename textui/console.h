#ifndef TEXTUI_CONSOLE_H_
#define TEXTUI_CONSOLE_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/child.h"
#include "textui/child_screen.h"
#include "textui/screen.h"

namespace textui {

// Keys: a character key is its byte (Enter 13, Esc 27, Ctrl+A 1 ... Ctrl+Z 26, printable
// characters as code page 437 bytes); keys without a character are these codes.
enum Key : int {
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyTab = 9,
  kKeyUp = 256,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyPgUp,
  kKeyPgDn,
  kKeyHome,
  kKeyEnd,
  kKeyIns,
  kKeyDel,
  kKeyF1,
  kKeyF2,
  kKeyF3,
  kKeyF4,
  kKeyF5,
  kKeyF6,
  kKeyF7,
  kKeyF8,
  kKeyF9,
  kKeyF10,
  kKeyBackTab,
};

// Where windows are shown and keys come from, as OpenConsole chooses it:
// - TEXTUI_SCRIPT names a file of keys: the headless backend plays them, records every screen
//   a window waits on into the file TEXTUI_RECORD names, and gives Esc once the script ran out;
// - else, when standard input and output are terminals and TERM can be opened: the terminal;
// - else unattended: every wait ends at once with Esc.
// A child program writes on the same screen (see BeginChild).
class Console {
 public:
  virtual ~Console();

  Screen& screen() { return screen_; }
  // False on a terminal without colours: windows then use their monochrome attributes.
  virtual bool colour() const { return true; }
  // True when nobody can see the screen (no terminal, no script): messages must also reach
  // standard error.
  virtual bool unattended() const { return false; }

  // Shows the screen as it is now.
  virtual void Refresh() = 0;
  // Shows the screen and waits for the next key.
  virtual int WaitKey() = 0;
  virtual void Beep(int hertz, int milliseconds) = 0;

  // Hands the terminal back to the user's programs (the user's modes, the cursor where the
  // last child's output ended, the screen left as it was shown) and takes it again, redrawing
  // what was shown. Used around child programs.
  virtual void Release() {}
  virtual void Reclaim() {}
  // Restores the user's terminal for good, the screen left as it is with the cursor where
  // the last child's output ended; safe to call more than once.
  virtual void Close() {}

  // Around a child program's run (platform::ChildTerminal). What the child writes shows on
  // the screen as a terminal would show it, starting where the last child's output ended,
  // and stays there once it has ended: under the windows that follow, and on the terminal
  // after the program. On a terminal the child gets a terminal of its own of the user's
  // terminal's size, in the user's modes, with the keyboard passed on; headless, what it
  // writes only lands on the screen; unattended, it writes where the program's own output
  // goes and the screen keeps nothing. EndChild follows every BeginChild.
  platform::ChildTerminalMode BeginChild(int* rows, int* columns);
  void ChildOutput(const char* bytes, size_t size);
  void ChildResized(int rows, int columns);
  void EndChild();

 protected:
  Console(int width, int height);

  // How this console's children meet the screen.
  virtual platform::ChildTerminalMode ChildMode() const {
    return platform::ChildTerminalMode::kShared;
  }
  // The size of a kTerminal child's terminal: the user's terminal's.
  virtual void TerminalSize(int* rows, int* columns) const;
  // Where the next child's output begins.
  ScreenPosition childCursor() const { return childCursor_; }

 private:
  Screen screen_;
  ScreenPosition childCursor_;
  std::unique_ptr<ChildScreen> child_;
};

// Opens the process's console, chosen as Console says, and registers with the platform layer
// what restores the terminal on the paths that end the process at once (the strict I/O check,
// fatal signals). The console restores the terminal when it is closed or destroyed; one at a
// time holds a terminal.
std::unique_ptr<Console> OpenConsole();

}  // namespace textui

#endif  // TEXTUI_CONSOLE_H_
