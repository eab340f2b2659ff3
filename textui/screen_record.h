#ifndef TEXTUI_SCREEN_RECORD_H_
#define TEXTUI_SCREEN_RECORD_H_

#include <string>
#include <string_view>
#include <vector>

#include "textui/screen.h"

namespace textui {

// The record the headless console writes (TEXTUI_RECORD), one entry after the other:
//
//   screen N W H              N counts the recorded screens from 1; W columns, H rows
//   <H lines of W glyphs>     the characters, each code page 437 byte as its UTF-8 glyph
//   <H lines of 2*W hex>      the attributes, two upper-case hex digits per cell
//   beep HERTZ MILLISECONDS   a beep
//
// Lines end with LF. Nothing else appears in the file.

// The record text of one screen, numbered `number`.
std::string FormatScreenRecord(int number, const Screen& screen);
// The record text of one beep.
std::string FormatBeepRecord(int hertz, int milliseconds);

struct RecordEntry {
  enum class Kind { kScreen, kBeep };
  Kind kind = Kind::kScreen;
  int number = 0;  // a screen's number
  Screen screen{0, 0};
  int hertz = 0, milliseconds = 0;  // a beep's
};

// Reads a whole record. Returns false, with the line number and the fault in `*error`, when
// the text does not follow the format; `*entries` then holds the entries before the fault.
bool ParseRecord(std::string_view text, std::vector<RecordEntry>* entries, std::string* error);

// Row `y` (1-based) of `screen` as code page 437 bytes, and as UTF-8 glyphs.
std::string RowText(const Screen& screen, int y);
std::string RowGlyphs(const Screen& screen, int y);

}  // namespace textui

#endif  // TEXTUI_SCREEN_RECORD_H_
