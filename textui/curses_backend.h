#ifndef TEXTUI_CURSES_BACKEND_H_
#define TEXTUI_CURSES_BACKEND_H_

#include <cstdint>
#include <memory>

#include "textui/console.h"

namespace textui {

// Opens the terminal named by TERM on standard input and output. Returns null, with the
// terminal untouched, when it cannot be opened. Selects a UTF-8 character type first (C.UTF-8
// when the environment names none), so that code page 437 glyphs can be drawn.
std::unique_ptr<Console> OpenCursesConsole();

// Gives the user's terminal modes and screen back at once, if a curses console is open and
// holds the terminal, and frees nothing: for the paths that end the process (the strict I/O
// check, fatal signals). The console shows nothing afterwards; Close still frees it.
void EndCursesForExit();

// How a PC attribute shows on a terminal of `colours` colours (8 or 16 and more): terminal
// colour numbers (ANSI order: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white; +8 bright) and whether bold stands in for a bright foreground. The attribute's top
// bit gives a bright background where the terminal has one, and is dropped otherwise.
struct TerminalColour {
  int foreground = 7, background = 0;
  bool bold = false;
  bool operator==(const TerminalColour&) const = default;
};
TerminalColour MapColour(uint8_t attr, int colours);

// How a PC attribute shows on a terminal without colours: a light background is reverse
// video, a bright foreground bold, blue on black (the monochrome adapter's underline
// attribute) underlined, and dark grey on black dim.
struct MonochromeLook {
  bool reverse = false, bold = false, underline = false, dim = false;
  bool operator==(const MonochromeLook&) const = default;
};
MonochromeLook MapMonochrome(uint8_t attr);

}  // namespace textui

#endif  // TEXTUI_CURSES_BACKEND_H_
