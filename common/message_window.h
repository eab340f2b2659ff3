#ifndef COMMON_MESSAGE_WINDOW_H_
#define COMMON_MESSAGE_WINDOW_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "textui/dialog.h"

namespace common {

// Which lines of a message window stand in the middle of the inner area.
enum class Centring {
  kMarked,  // those that begin with byte 3 (Kelvo); the mark is not shown
  kAll,     // every line (Dravo's messages)
  kNone,    // no line (Dravo's usage window)
};

// The byte that marks a centred line in Kelvo's texts.
inline constexpr char kCentreMark = '\x03';

// The window's title: the program's prefix and the kind's word, at most 20 characters.
std::string WindowTitle(Program program, MessageKind kind);

// The longest line, in stored characters, whose window keeps its frame on a screen
// `screenWidth` columns wide (73 on 80 columns); 0 when no window fits.
int WidestFittingLine(int screenWidth);

// The window for `lines` (as stored, Kelvo's marks included; 1 to 10 of them): the inner area
// centred on the screen, every line at its row and column, the Ok button. A line longer than
// WidestFittingLine(screenWidth) is wrapped onto further lines (at a "/", "\" or blank where
// one is near), so that the window is always shown and nothing of the line is lost.
textui::DialogLayout MessageWindowLayout(const std::vector<std::string>& lines, Centring centring,
                                         std::string title, int screenWidth = 80);

}  // namespace common

#endif  // COMMON_MESSAGE_WINDOW_H_
