#ifndef PGP_DOS_TEXT_H_
#define PGP_DOS_TEXT_H_

#include <string>
#include <string_view>

namespace pgp {

// The text with every line end as CR LF: an LF without a CR before it gets one; CR LF and a
// lone CR stay as they are.
std::string ToDosText(std::string_view text);

// Whether decoded data is binary rather than text: it holds a NUL byte, which no text of code
// page 437 or UTF-8 does.
bool IsBinary(std::string_view data);

// UTF-8 to code page 437. A character without a code page 437 form, a control character
// (which could break a listing line) and every byte of a malformed sequence become "?".
std::string Utf8ToCp437(std::string_view utf8);

// Code page 437 text upper-cased as DOS's country table for it does: "a" to "z" and the
// accented letters 128 to 165 become their capitals (an accented letter without a capital of
// its own loses the accent), every other byte stays. Kelvo orders and compares user ids so.
std::string UpperCasedCp437(std::string_view text);

}  // namespace pgp

#endif  // PGP_DOS_TEXT_H_
