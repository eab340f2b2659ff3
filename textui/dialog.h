#ifndef TEXTUI_DIALOG_H_
#define TEXTUI_DIALOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textui/console.h"
#include "textui/screen.h"

namespace textui {

// Attributes of a framed window, colour and monochrome.
struct WindowColours {
  uint8_t inner = 0x1E, frame = 0x13, title = 0x3F, shadow = 0x08;
  uint8_t button = 0x70, buttonHotKey = 0x7E;
};
WindowColours ColourSet();      // the colour display's attributes
WindowColours MonochromeSet();  // the monochrome display's attributes

// A text line of a dialog, at a column and row of the inner area (1-based).
struct DialogLine {
  int column = 1;
  int row = 1;
  std::string text;  // code page 437
  // The text goes on from the line before (a line too wide for the window): the unattended
  // report joins the two without a separator, so that a path reads whole in a log.
  bool continued = false;
};

// A framed dialog window: the inner area, a frame one cell outside it (corners 0xD5 0xB8 0xD4
// 0xBE, lines 0xCD, sides 0xB3), the title centred in the top frame line, a shadow one cell
// wide along the right (0xDB) and bottom (0xDF) of the frame, text lines and one default push
// button whose label marks its hot key with "&".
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

// The frame and shadow around an inner area, as every window of the toolkit draws them (pure
// drawing on `screen`, clipped at its edges):
// - the frame one cell outside `inner`, in `colours.frame`;
// - `title` centred in the top frame line (cut to the width between the corners), in
//   `colours.title`;
// - the shadow, in `colours.shadow`: 0xDB in the column right of the frame, from the frame's
//   second row to its last; 0xDF in the row below the frame, from the frame's second column
//   to the column right of it (so the corner cell below right is 0xDF).
void DrawWindowFrame(Screen& screen, const Rect& inner, std::string_view title,
                     const WindowColours& colours);
// The cells a window on `inner` covers: frame and shadow (unclipped).
Rect WindowArea(const Rect& inner);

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
