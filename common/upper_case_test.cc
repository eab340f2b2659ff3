/*
 * Checks upper-casing and comparison of code page 437 text against expected values written out by
 * hand, running all 256 byte values through the mapping and each pair of texts through the
 * comparison in both orders.
 */
#include "common/upper_case.h"

#include <string>

#include "gtest/gtest.h"

namespace common {
namespace {

TEST(UpperCaseTest, MapsEveryByteAsDosCodePage437Does) {
  // Every byte that changes; all others must stay as they are.
  const std::string from =
      "abcdefghijklmnopqrstuvwxyz"
      "\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x91\x93\x94\x95\x96\x97\x98"
      "\xA0\xA1\xA2\xA3\xA4";
  // Matches `from` position by position. E is written \x45 because a plain E after \x9A would be
  // read as part of that hex escape.
  const std::string to =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "\x9A\x45\x41\x8E\x41\x8F\x80\x45\x45\x45\x49\x49\x49\x92\x4F\x99\x4F\x55\x55\x59"
      "AIOU\xA5";
  // A shorter `to` would let to[at] read past its end.
  ASSERT_EQ(from.size(), to.size());
  for (int c = 0; c < 256; ++c) {
    // 0x82 is found at 27, and to[27] is 0x45, E; a byte not found must map to itself.
    const size_t at = from.find(static_cast<char>(c));
    const uint8_t expected =
        at == std::string::npos ? static_cast<uint8_t>(c) : static_cast<uint8_t>(to[at]);
    EXPECT_EQ(UpperCase(static_cast<uint8_t>(c)), expected) << "byte " << c;
  }
  EXPECT_EQ(UpperCased(from), to);
  // The explicit length keeps the NUL and the b after it in the text.
  EXPECT_EQ(UpperCased(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(UpperCaseTest, Compares) {
  struct Case {
    const char* name;
    std::string a, b;
    int expected;
  };
  // In "long, equal prefix" 24 equal bytes go by in three steps of eight; then a sorts before B as
  // A, though 0x61 is above 0x42.
  const Case cases[] = {
      {"equal", "Anna", "Anna", 0},
      {"case of A to Z", "anna <a@b>", "ANNA <A@B>", 0},
      {"both empty", "", "", 0},
      {"empty before text", "", "a", -1},
      {"prefix is smaller", "Ann", "anna", -1},
      {"longer is larger", "ANNA", "ann", 1},
      {"first difference decides", "Bob", "anna zz", 1},
      {"bytes unsigned", "\x80", "z", 1},
      {"e acute is E", "\x82mile", "EMILE", 0},
      {"a umlaut is A umlaut", "\x84rger", "\x8ERGER", 0},
      {"a umlaut is not A", "\x84", "A", 1},
      {"n tilde", "pe\xA4\x61", "PE\xA5\x41", 0},
      {"c cedilla", "\x87", "\x80", 0},
      {"above 165 unchanged", "\xA6", "\xA7", -1},
      {"signs below letters", "[", "a", 1},  // '[' is 0x5B, after 'A' (0x41)
      {"NUL is a byte", std::string("a\0", 2), "a", 1},
      {"long, case apart", "Anna Berg <anna@berg.se> (work)", "ANNA BERG <ANNA@BERG.SE> (WORK)", 0},
      {"long, equal prefix", "Anna Berg <anna@berg.se> a", "Anna Berg <anna@berg.se> B", -1},
      {"long, prefix", "Anna Berg <anna@berg.se>", "anna berg <anna@berg.se> ", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareUpperCased(c.a, c.b), c.expected) << c.name;
    // Swapping the texts must flip the sign, and 0 stays 0.
    EXPECT_EQ(CompareUpperCased(c.b, c.a), -c.expected) << c.name << " (swapped)";
  }
}

}  // namespace
}  // namespace common
