#include "textui/curses_backend.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
// After curses.h; it defines capability names such as "lines" and "columns" as macros.
#include <ncursesw/term.h>

#include "textui/cp437.h"

namespace textui {
namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) to the terminal's ANSI order.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Long enough for the escape sequences of cursor and function keys to arrive as one key, short
// enough that Esc on its own feels prompt.
constexpr int kEscDelayMs = 25;

bool Utf8CharacterType() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool IsString(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1) &&
         *capability != '\0';
}

// Where tputs's output goes while CursorSequence runs: the C callback takes a character and
// nothing else.
std::string* g_sequence = nullptr;

int AppendToSequence(int c) {
  g_sequence->push_back(static_cast<char>(c));
  return c;
}

// The bytes that move the terminal's cursor to `at`, padding and all.
std::string CursorSequence(ScreenPosition at) {
  char* address = tigetstr("cup");
  if (!IsString(address)) return {};
  std::string sequence;
  g_sequence = &sequence;
  tputs(tiparm(address, at.y - 1, at.x - 1), 1, &AppendToSequence);
  g_sequence = nullptr;
  return sequence;
}

// Straight to the terminal: curses holds back what it is given while it is not active.
void WriteToTerminal(const std::string& bytes) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(1, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

// The programs and their children share one screen, as on a PC: the terminal's own, never
// its alternate screen, so that what a child wrote is still on the terminal when the program
// has ended. Curses knows no switch for it: newterm has asked for the alternate screen
// already, so curses leaves it again before anything is drawn, and the two capabilities are
// emptied in place for every later start and end.
void StayOnOwnScreen() {
  char* enter = tigetstr("smcup");
  char* leave = tigetstr("rmcup");
  if (!IsString(enter)) return;
  endwin();
  *enter = '\0';
  if (IsString(leave)) *leave = '\0';
}

class CursesConsole;
// The console that holds the terminal, process-wide as the terminal is: EndCursesForExit, run
// from a signal handler or the strict I/O check through a plain function pointer, finds it
// here.
CursesConsole* g_open = nullptr;

class CursesConsole : public Console {
 public:
  CursesConsole(SCREEN* terminal, int width, int height, bool colour)
      : Console(width, height), terminal_(terminal), colour_(colour) {
    colours_ = colour_ ? COLORS : 0;
    g_open = this;
  }
  ~CursesConsole() override { Close(); }

  bool colour() const override { return colour_; }

  void Refresh() override {
    if (ended_ || released_) return;
    Draw();
    refresh();
  }

  int WaitKey() override {
    if (ended_ || released_ || inputGone_) return kKeyEsc;
    Refresh();
    for (;;) {
      wint_t input = 0;
      const int kind = get_wch(&input);
      if (kind == ERR) {
        // The terminal has gone (hang-up, end of input): nobody can answer any more.
        inputGone_ = true;
        return kKeyEsc;
      }
      if (kind == KEY_CODE_YES) {
        if (input == KEY_RESIZE) {
          clearok(curscr, TRUE);
          Refresh();
          continue;
        }
        const int key = FunctionKey(static_cast<int>(input));
        if (key >= 0) return key;
        continue;
      }
      if (input == 127) return 8;  // the Backspace key of most terminals; 8 on a PC
      if (input > 0 && input < 0x20) return static_cast<int>(input);
      const int b = Cp437FromGlyph(static_cast<char32_t>(input));
      if (b > 0) return b;
      // A character that code page 437 cannot hold is no key of ours.
    }
  }

  void Beep(int, int) override {
    if (ended_ || released_) return;
    beep();
  }

  void Release() override {
    if (ended_ || released_) return;
    // The child writes on the screen as it is shown.
    Refresh();
    def_prog_mode();
    endwin();
    released_ = true;
    WriteToTerminal(CursorSequence(childCursor()));
  }

  void Reclaim() override {
    if (ended_ || !released_) return;
    released_ = false;
    reset_prog_mode();
    curs_set(0);
    // The child wrote over the terminal behind curses' back.
    clearok(curscr, TRUE);
    Refresh();
  }

  void Close() override {
    const bool shown = !ended_ && !released_;
    EndForExit();
    // The shell's prompt follows what the last child wrote, as on a PC.
    if (shown && terminal_ != nullptr) WriteToTerminal(CursorSequence(childCursor()));
    if (terminal_ != nullptr) {
      delscreen(terminal_);
      terminal_ = nullptr;
    }
    if (g_open == this) g_open = nullptr;
  }

  void EndForExit() {
    if (ended_) return;
    ended_ = true;
    if (!released_) endwin();
  }

 protected:
  platform::ChildTerminalMode ChildMode() const override {
    return platform::ChildTerminalMode::kTerminal;
  }

  void TerminalSize(int* height, int* width) const override {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      *height = size.ws_row;
      *width = size.ws_col;
      return;
    }
    Console::TerminalSize(height, width);
  }

 private:
  static int FunctionKey(int code) {
    switch (code) {
      case KEY_UP:
        return kKeyUp;
      case KEY_DOWN:
        return kKeyDown;
      case KEY_LEFT:
        return kKeyLeft;
      case KEY_RIGHT:
        return kKeyRight;
      case KEY_PPAGE:
        return kKeyPgUp;
      case KEY_NPAGE:
        return kKeyPgDn;
      case KEY_HOME:
        return kKeyHome;
      case KEY_END:
        return kKeyEnd;
      case KEY_IC:
        return kKeyIns;
      case KEY_DC:
        return kKeyDel;
      case KEY_BTAB:
        return kKeyBackTab;
      case KEY_ENTER:
        return kKeyEnter;
      case KEY_BACKSPACE:
        return 8;
      default:
        break;
    }
    for (int n = 1; n <= 10; ++n)
      if (code == KEY_F(n)) return kKeyF1 + n - 1;
    return -1;
  }

  // The colour pair of a terminal foreground and background, made on first use.
  short Pair(int foreground, int background) {
    const int index = background * 16 + foreground;
    if (pairs_[index] != 0) return pairs_[index];
    if (nextPair_ >= COLOR_PAIRS || nextPair_ > 255) return 0;
    if (init_pair(static_cast<short>(nextPair_), static_cast<short>(foreground),
                  static_cast<short>(background)) == ERR)
      return 0;
    pairs_[index] = static_cast<short>(nextPair_++);
    return pairs_[index];
  }

  void Look(uint8_t attr, attr_t* attrs, short* pair) {
    *attrs = A_NORMAL;
    *pair = 0;
    if (colour_) {
      TerminalColour c = MapColour(attr, colours_);
      if (c.bold) *attrs |= A_BOLD;
      *pair = Pair(c.foreground, c.background);
      return;
    }
    MonochromeLook m = MapMonochrome(attr);
    if (m.reverse) *attrs |= A_REVERSE;
    if (m.bold) *attrs |= A_BOLD;
    if (m.underline) *attrs |= A_UNDERLINE;
    if (m.dim) *attrs |= A_DIM;
  }

  void Draw() {
    const Screen& cells = screen();
    for (int y = 1; y <= cells.height(); ++y) {
      for (int x = 1; x <= cells.width(); ++x) {
        const Cell& cell = cells.At(x, y);
        attr_t attrs;
        short pair;
        Look(cell.attr, &attrs, &pair);
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
        cchar_t c;
        setcchar(&c, glyph, attrs, pair, nullptr);
        // Adding at the bottom right corner would move the cursor off the screen; inserting
        // there leaves it be.
        if (x == cells.width() && y == cells.height())
          mvins_wch(y - 1, x - 1, &c);
        else
          mvadd_wch(y - 1, x - 1, &c);
      }
    }
  }

  SCREEN* terminal_;
  bool colour_;
  int colours_ = 0;
  short pairs_[256] = {};
  int nextPair_ = 1;
  volatile sig_atomic_t ended_ = 0;
  bool released_ = false;
  bool inputGone_ = false;
};

}  // namespace

TerminalColour MapColour(uint8_t attr, int colours) {
  const bool wide = colours >= 16;
  TerminalColour c;
  c.foreground = kAnsiOf[attr & 0x07];
  if (attr & 0x08) {
    if (wide)
      c.foreground += 8;
    else
      c.bold = true;
  }
  c.background = kAnsiOf[(attr >> 4) & 0x07];
  if ((attr & 0x80) && wide) c.background += 8;
  return c;
}

MonochromeLook MapMonochrome(uint8_t attr) {
  MonochromeLook m;
  const int foreground = attr & 0x07;
  const int background = (attr >> 4) & 0x07;
  const bool bright = (attr & 0x08) != 0;
  if (background != 0) {
    m.reverse = true;
    m.bold = bright;
    return m;
  }
  if (foreground == 0) {
    m.dim = bright;  // dark grey; black on black shows as normal rather than vanish
    return m;
  }
  m.bold = bright;
  m.underline = foreground == 1;
  return m;
}

std::unique_ptr<Console> OpenCursesConsole() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return nullptr;

  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = before != nullptr ? before : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr || !Utf8CharacterType())
    std::setlocale(LC_CTYPE, "C.UTF-8");

  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    std::setlocale(LC_CTYPE, previous.c_str());
    return nullptr;
  }
  set_term(terminal);
  // A terminal that cannot place the cursor (TERM=dumb, a printer) cannot show a window.
  char* cursorAddress = tigetstr("cup");
  if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(terminal);
    std::setlocale(LC_CTYPE, previous.c_str());
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  curs_set(0);
  bool colour = has_colors() && start_color() == OK;
  StayOnOwnScreen();
  int width = getmaxx(stdscr), height = getmaxy(stdscr);
  return std::make_unique<CursesConsole>(terminal, width, height, colour);
}

void EndCursesForExit() {
  if (g_open != nullptr) g_open->EndForExit();
}

}  // namespace textui
