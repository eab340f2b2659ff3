// pgp's text conversion: ToDosText gives every line end as CR LF and changes nothing else;
// IsBinary is "holds a NUL"; Utf8ToCp437 turns each well-formed character into its code page
// 437 byte (the glyph table of the toolkit, read the other way) or "?", never a control
// character, and each byte of a malformed sequence into "?"; code page 437 text through
// UTF-8 comes back byte for byte.

#include <string>

#include "fuzz/fuzz_support.h"
#include "pgp/dos_text.h"
#include "textui/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string want;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) want += '\r';
    want += text[i];
  }
  const std::string dos = pgp::ToDosText(text);
  FUZZ_CHECK(dos == want, "ToDosText of \"%s\"", fuzz::Shown(text).c_str());
  FUZZ_CHECK(pgp::ToDosText(dos) == dos, "ToDosText is not stable");
  FUZZ_CHECK(pgp::IsBinary(text) == (text.find('\0') != std::string_view::npos), "IsBinary");

  std::string model;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    size_t at = pos;
    if (!textui::NextUtf8(text, &at, &c)) {
      model += '?';
      ++pos;
      continue;
    }
    pos = at;
    int b = (c < 0x20 || c == 0x7F) ? -1 : textui::Cp437FromGlyph(c);
    // Below 0x80 a character stands for itself; the PC symbols of the control bytes are
    // no way to write a control character into a listing.
    if (b >= 0 && b < 0x80 && static_cast<char32_t>(b) != c) b = -1;
    model += b < 0 ? '?' : static_cast<char>(b);
  }
  const std::string cp437 = pgp::Utf8ToCp437(text);
  FUZZ_CHECK(cp437 == model, "Utf8ToCp437 of \"%s\": \"%s\", expected \"%s\"",
             fuzz::Shown(text).c_str(), fuzz::Shown(cp437).c_str(), fuzz::Shown(model).c_str());
  for (unsigned char c : cp437) FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a control character");

  // Code page 437 text without control bytes, as UTF-8 and back.
  std::string plain;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) plain += static_cast<char>(c);
  }
  FUZZ_CHECK(pgp::Utf8ToCp437(textui::Cp437ToUtf8(plain)) == plain, "cp437 round trip");
  return 0;
}
