/*
 * Checks the conversions between code page 437 bytes, glyphs and UTF-8. Chosen pairs pin the table
 * in both directions, and a pass over all 256 bytes shows that it can be reversed. The string
 * conversions and the decoder then get good and bad input, with a check on where each one stops.
 */
#include "textui/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace textui {
namespace {

TEST(Cp437Test, GlyphsOfTheBytesWindowsDraw) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0xB3, U'│'}, {0xCD, U'═'}, {0xD5, U'╒'}, {0xB8, U'╕'},   {0xD4, U'╘'},   {0xBE, U'╛'},
      {0xDB, U'█'}, {0xDF, U'▀'}, {0x18, U'↑'}, {0x19, U'↓'},   {0x81, U'ü'},   {0xE1, U'ß'},
      {0x20, U' '}, {'A', U'A'},  {0x7F, U'⌂'}, {0xFF, 0x00A0}, {0x00, 0x2400}, {0x1B, U'←'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
    EXPECT_EQ(Cp437FromGlyph(c.glyph), c.byte) << "byte " << int(c.byte);
  }
  EXPECT_EQ(Cp437FromGlyph(U'€'), -1);
  // Byte 0x00 is shown as U+2400, so code point 0 itself belongs to no byte.
  EXPECT_EQ(Cp437FromGlyph(0), -1);
}

// The record of a screen is read back through this table, so no two bytes may share a glyph.
TEST(Cp437Test, EveryByteComesBackFromItsGlyph) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(Cp437FromGlyph(Cp437Glyph(static_cast<uint8_t>(b))), b) << "byte " << b;
}

TEST(Cp437Test, TextBecomesUtf8WithoutControlBytes) {
  // Escape turns into an arrow and carriage return into a note, so the clear-screen sequence
  // arrives as plain text.
  EXPECT_EQ(Cp437ToUtf8("Gr\x81\xE1 \xB3\x1B[2J\r"), "Grüß │←[2J♪");
}

TEST(Cp437Test, Utf8BecomesCp437AsItsGlyphsSay) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &back));
  EXPECT_EQ(back, all);

  struct Case {
    const char* name;
    std::string utf8;
    bool ok;
    std::string cp437;  // what was converted, up to the failure
  };
  const Case cases[] = {
      {"empty", "", true, ""},
      {"ASCII and umlauts", "Anna M\xC3\xBCller", true, "Anna M\x81ller"},
      {"a smiley is byte 1", "\xE2\x98\xBA", true, "\x01"},
      {"no glyph for the euro", "ab\xE2\x82\xAC", false, "ab"},
      {"a tab has no glyph", "a\tb", false, "a"},
      {"no UTF-8", "a\xFF", false, "a"},
  };
  for (const Case& c : cases) {
    // The old content must be gone in each case, even for empty input or after a failure.
    std::string cp437 = "stale";
    EXPECT_EQ(Utf8ToCp437(c.utf8, &cp437), c.ok) << c.name;
    EXPECT_EQ(cp437, c.cp437) << c.name;
  }
}

TEST(Cp437Test, Utf8DecodingRefusesMalformedSequences) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Decoded carelessly, the overlong pair would give "/", the surrogate U+D800 and the last entry
  // U+110000.
  const Case bad[] = {
      {"lone continuation", "\x80"},  {"cut two-byte", "\xC3"},
      {"cut three-byte", "\xE2\x94"}, {"overlong", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"},  {"bad lead", "\xFF"},
      {"bad continuation", "\xC3("},  {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const Case& c : bad) {
    size_t pos = 0;
    char32_t glyph = 0;
    EXPECT_FALSE(NextUtf8(c.text, &pos, &glyph)) << c.name;
    EXPECT_EQ(pos, 0u) << c.name;
  }
  std::string good = "a\xC3\xBC\xE2\x94\x82\xF0\x9F\x98\x80";
  std::u32string decoded;
  size_t pos = 0;
  char32_t glyph;
  while (NextUtf8(good, &pos, &glyph)) decoded.push_back(glyph);
  EXPECT_EQ(decoded, U"aü│😀");
  // The loop also stops at a malformed sequence; reaching the end, after 1 + 2 + 3 + 4 = 10 bytes,
  // shows that it did not.
  EXPECT_EQ(pos, good.size());
}

}  // namespace
}  // namespace textui
