#ifndef TEXTUI_DIALOG_H_
#define TEXTUI_DIALOG_H_

#include <string>
#include <vector>

#include "textui/console.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace textui {

// A text line of a dialog, at a column and row of the inner area (1-based).
struct DialogLine {
  int column = 1;
  int row = 1;
  std::string text;  // code page 437
  // The text goes on from the line before (a line too wide for the window): the unattended
  // report joins the two without a separator, so that a path reads whole in a log.
  bool continued = false;
};

// A framed dialog window: the inner area inside the frame, title and shadow of
// DrawWindowFrame, text lines and one default push button whose label marks its hot key with
// "&".
struct DialogLayout {
  Rect inner;
  std::string title;
  std::vector<DialogLine> lines;
  int buttonColumn = 1;  // inner-area coordinates
  int buttonRow = 1;
  int buttonWidth = 8;
  std::string buttonLabel = "O&k";
};

enum class DialogEnd { kSelect, kQuit, kError };

// Draws the window, waits until Enter (select) or Esc (quit) ends it, and puts back what it
// covered. Other keys do not end it. A window whose frame would leave the screen (a terminal
// smaller than 80 by 25) is moved onto it as far as it takes; one larger than the screen
// stands at its top left corner and is cut at the right and bottom edges (a shadow beyond the
// edge is clipped). Only an inner area turned round gives kError at once. The hot key of the
// button (either case) also selects. Colours: ColourSet(), or MonochromeSet() when
// !console.colour().
// On an unattended console nothing is drawn: the title and the lines go to standard error as
// one line ("title: line / line / ...", the title trimmed of blanks, each line of its
// trailing blanks, code page 437 written as UTF-8 glyphs) whatever the geometry, so that the
// message reaches a log, and the result is kQuit (kError for an inner area turned round).
DialogEnd RunDialog(Console& console, const DialogLayout& layout);

}  // namespace textui

#endif  // TEXTUI_DIALOG_H_
