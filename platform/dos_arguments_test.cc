#include "platform/dos_arguments.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/child.h"

namespace platform {
namespace {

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
    std::string line = "-u " + QuoteDosArgument(text) + " -o next";
    EXPECT_EQ(SplitDosArguments(line), (std::vector<std::string>{"-u", text, "-o", "next"}))
        << "[" << text << "] as " << line;
  }
}

TEST(QuoteDosArgumentTest, PlainTextIsOnlyEnclosed) {
  EXPECT_EQ(QuoteDosArgument("John Doe"), "\"John Doe\"");
  EXPECT_EQ(QuoteDosArgument("a\\b"), "\"a\\b\"");
}

}  // namespace
}  // namespace platform
