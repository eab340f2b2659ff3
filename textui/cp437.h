#ifndef TEXTUI_CP437_H_
#define TEXTUI_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace textui {

// The glyph a PC shows for code page 437 byte `b`. The table is one to one: the control bytes
// show their PC symbols (0x01 ☺ ... 0x1F ▼), 0x7F shows ⌂, and 0x00, which a PC shows as a
// blank, is given ␀ (U+2400) so that it stays apart from the blank 0x20.
char32_t Cp437Glyph(uint8_t b);

// The code page 437 byte whose glyph is `c`, or -1 when code page 437 has none.
int Cp437FromGlyph(char32_t c);

// Appends `c` to `out` in UTF-8.
void AppendUtf8(char32_t c, std::string* out);

// Code page 437 text as UTF-8 glyphs, every byte through Cp437Glyph (so no control byte of
// the text ever reaches a terminal or a log as such).
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 text as code page 437, every character through Cp437FromGlyph, so that it undoes
// Cp437ToUtf8. False, with `*cp437` holding what came before, when the text is no UTF-8 or a
// character has no code page 437 byte.
bool Utf8ToCp437(std::string_view utf8, std::string* cp437);

// Decodes the UTF-8 sequence at `text[*pos]` and moves `*pos` past it. Returns false (and
// leaves `*pos`) at the end of `text` or on a malformed sequence.
bool NextUtf8(std::string_view text, size_t* pos, char32_t* c);

}  // namespace textui

#endif  // TEXTUI_CP437_H_
