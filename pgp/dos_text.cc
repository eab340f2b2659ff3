#include "pgp/dos_text.h"

#include <cstdint>

namespace pgp {
namespace {

// Unicode of the code page 437 bytes 0x80 to 0xFF.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The index of a match gives the byte: U+00FC is entry 1, so it becomes 0x81. Control characters
// and 0x7F fail the first test and are not in the table, so they end as "?".
char ToCp437(uint32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Length of the UTF-8 sequence at `text[i]` and its code point; 0 when malformed (overlong
// forms, surrogates and values beyond U+10FFFF included).
size_t DecodeOne(std::string_view text, size_t i, uint32_t* code) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length;
  uint32_t value;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    // A continuation byte with no lead, 0xC0 and 0xC1 (which could begin nothing but overlong
    // forms) and 0xF5 upwards.
    return 0;
  }
  // A sequence cut off by the end of the text; the loop below relies on this check to stay in
  // bounds.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Six more bits per byte: C3 BC starts as 3 and becomes 3 * 64 + 0x3C = 0xFC.
    value = (value << 6) | (next & 0x3F);
  }
  // Two-byte forms need no overlong check, as lead 0xC2 already starts at 0x80.
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code = value;
  return length;
}

// DOS's capitals of the code page 437 bytes 128 to 165.
constexpr unsigned char kHighCapitals[38] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80,  // 80
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // 88
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // 90
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // A0
};

}  // namespace

std::string UpperCasedCp437(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 and would fail both range
    // tests.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') {
      c = static_cast<char>(byte - 'a' + 'A');
    } else if (byte >= 0x80 && byte <= 0xA5) {
      c = static_cast<char>(kHighCapitals[byte - 0x80]);
    }
  }
  return upper;
}

std::string ToDosText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, not in the output, so the second LF of "\n\n" gets its own CR too.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool IsBinary(std::string_view data) { return data.find('\0') != std::string_view::npos; }

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // A sequence or a bad byte yields one output byte, so the result is no longer than the input.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t code = 0;
    const size_t length = DecodeOne(utf8, i, &code);
    if (length == 0) {
      out += '?';
      // Moves on by a single byte, so a good character after a broken lead survives: C3 28 gives
      // "?(".
      ++i;
      continue;
    }
    out += ToCp437(code);
    i += length;
  }
  return out;
}

}  // namespace pgp
