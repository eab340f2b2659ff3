#ifndef TEXTUI_DIALOG_H_
#define TEXTUI_DIALOG_H_

#include <cstdint>
#include <string>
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
};

// A framed dialog window: the inner area, a frame one cell outside it (corners 0xD5 0xB8 0xD4
// 0xBE, lines 0xCD, sides 0xB3), the title centred in the top frame line, a shadow one cell
// wide along the right (0xDB) and bottom (0xDF) of the frame, text lines and one default push
// button whose label marks its hot key with "&".
struct DialogSpec {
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
// covered. Other keys do not end it. A window whose frame would leave the screen is not shown
// (a shadow beyond the edge is clipped): kError at once. On an unattended console the title
// and the lines go to standard error as one line ("title: line / line / ...") and the result is kQuit.
DialogEnd RunDialog(Console& console, const DialogSpec& spec);

}  // namespace textui

#endif  // TEXTUI_DIALOG_H_
