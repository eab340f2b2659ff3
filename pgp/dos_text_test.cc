/*
 * Checks the line end, binary and code page conversions with tables of input and expected bytes;
 * each table row carries a name that is printed when it fails.
 */
#include "pgp/dos_text.h"

#include <gtest/gtest.h>

namespace pgp {
namespace {

TEST(DosTextTest, EveryLineEndsWithCrLf) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"LF lines", "a\nb\n", "a\r\nb\r\n"},
      {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"mixed", "a\r\nb\nc", "a\r\nb\r\nc"},
      {"empty lines", "\n\n", "\r\n\r\n"},
      {"lone CR stays", "a\rb\n", "a\rb\r\n"},
      {"no line end", "abc", "abc"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToDosText(c.in), c.out) << c.name;
}

TEST(DosTextTest, OnlyNulMakesDataBinary) {
  // The literal is split before "e" because a hex escape takes in as many hex digits as follow it.
  EXPECT_FALSE(
      IsBinary("Gr\xfc\xdf"
               "e\r\n\x1a\t\f"));
  // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
  EXPECT_TRUE(IsBinary(std::string("a\0b", 3)));
}

TEST(DosTextTest, Utf8BecomesCodePage437) {
  const struct {
    const char* name;
    std::string utf8, cp437;
  } cases[] = {
      {"ASCII", "Alice <alice@example.org>", "Alice <alice@example.org>"},
      {"umlauts and sharp s", "J\xc3\xbcrgen M\xc3\xb6\xc3\x9f", "J\x81rgen M\x94\xe1"},
      {"capitals", "\xc3\x84\xc3\x96\xc3\x9c\xc3\x89\xc3\x91", "\x8e\x99\x9a\x90\xa5"},
      {"box drawing and Greek", "\xe2\x94\x82\xce\xa3\xe2\x96\x88", "\xb3\xe4\xdb"},
      {"no code page 437 form", "\xc5\x81ukasz \xe2\x82\xac \xf0\x9f\x98\x80", "?ukasz ? ?"},
      {"control characters", "a\r\npub\x1b\x7f", "a??pub??"},
      {"malformed", "a\xc3(b\xff\xe2\x82", "a?(b???"},
      {"overlong and surrogate", "\xc0\xaf\xed\xa0\x80",
       "???"
       "??"},
  };
  // In the malformed row the cut-off E2 82 counts as two bad bytes, hence two of the question
  // marks at its end.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.name;
}

}  // namespace
}  // namespace pgp
