#ifndef TEXTUI_CONSOLE_H_
#define TEXTUI_CONSOLE_H_

#include <string_view>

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

// Where windows are shown and keys come from. One per process, chosen when first used:
// - TEXTUI_SCRIPT names a file of keys: the headless backend plays them, records every screen
//   a window waits on into the file TEXTUI_RECORD names, and gives Esc once the script ran out;
// - else, when standard input and output are terminals and TERM can be opened: the terminal;
// - else unattended: every wait ends at once with Esc.
class Console {
 public:
  virtual ~Console() = default;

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

  // Hands the terminal back to the user's programs (leaves the screen, restores the modes) and
  // takes it again, redrawing what was shown. Used around child programs.
  virtual void Release() {}
  virtual void Reclaim() {}
  // Restores the user's terminal for good; safe to call more than once.
  virtual void Close() {}

 protected:
  Console(int width, int height) : screen_(width, height) {}

 private:
  Screen screen_;
};

// The process's console, opened at the first call (and registered with the platform layer as
// the terminal restorer and the child terminal hooks).
Console& TheConsole();

// Restores the terminal if a console was opened. Called at every exit path.
void CloseConsole();

}  // namespace textui

#endif  // TEXTUI_CONSOLE_H_
