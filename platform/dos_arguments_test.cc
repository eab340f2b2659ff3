/*
 * Checks SplitDosArguments against a table of texts and the words expected from them, then
 * QuoteDosArgument by passing its output back through the splitter. Two exact outputs show in
 * addition that quoting changes plain text no more than it must.
 */
#include "platform/dos_arguments.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform {
namespace {

using Strings = std::vector<std::string>;

TEST(SplitDosArgumentsTest, FollowsTheDosRunTimeRules) {
  struct Case {
    const char* text;
    Strings words;
  } const cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  and  trail  ", {"lead", "and", "trail"}},
      {R"("quoted words" x)", {"quoted words", "x"}},
      {R"(in"side"out)", {"insideout"}},
      {R"("" empty)", {"", "empty"}},
      {R"(C:\TMP\MAIL.IN)", {R"(C:\TMP\MAIL.IN)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"(end\)", {R"(end\)"}},
      {R"("unbalanced rest of line)", {"unbalanced rest of line"}},
      {R"(* ; | & $HOME > x)", {"*", ";", "|", "&", "$HOME", ">", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDosArguments(c.text), c.words) << c.text;
}

TEST(QuoteDosArgumentTest, SplitsBackIntoExactlyTheText) {
  const char* const cases[] = {
      "Ann Example <ann@example.org>",
      "",
      "Ann \"the Cat\" Example",
      "ends in a backslash\\",
      "two at the end\\\\",
      "\\\" mixed \\\\\" quotes \"",
      "C:\\TARNO\\MAIL",
      "\"",
  };
  for (const char* text : cases) {
    // The words on both sides show that the quoted text stays one word and swallows no neighbour.
    // For the text ending in one backslash, the line holds two before the closing quote, which
    // still closes, so -o stays separate.
    std::string line = "-u " + QuoteDosArgument(text) + " -o next";
    EXPECT_EQ(SplitDosArguments(line), (std::vector<std::string>{"-u", text, "-o", "next"}))
        << "[" << text << "] as " << line;
  }
}

TEST(QuoteDosArgumentTest, PlainTextIsOnlyEnclosed) {
  EXPECT_EQ(QuoteDosArgument("John Doe"), "\"John Doe\"");
  // The backslash stands before b, not before a quote, so it is not doubled.
  EXPECT_EQ(QuoteDosArgument("a\\b"), "\"a\\b\"");
}

}  // namespace
}  // namespace platform
