/*
 * Checks the parser and the length test on plain vectors, with no files involved. Accepted lines
 * are judged by the converted values, refused ones by the exact text in `err`. `problem` must stay
 * false throughout, since a wrong command line is no fault in the files.
 */
#include "tarnodb/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tarnodb/report.h"

namespace tarnodb {
namespace {

const std::vector<std::string> kValues = {"--user", "--dir"};
const std::vector<std::string> kFlags = {"--active"};

TEST(CommandLineTest, ValuesComeInCodePage437AndFlagsStandAlone) {
  // Parsing starts at index 2, past the command and the directory. The ü is two bytes in UTF-8 and
  // the vertical bar three; each comes out as one byte, 0x81 and 0xB3.
  const std::vector<std::string> args = {
      "add-host", "C:\\TARNO", "--active", "--user", "Anna M\xC3\xBCller \xE2\x94\x82",
      "--dir",    "C:\\T"};
  Options options;
  Report report;
  ASSERT_TRUE(ParseOptions(args, 2, kValues, kFlags, &options, &report)) << report.err;
  EXPECT_EQ(options.Value("--user"), "Anna M\x81ller \xB3");
  EXPECT_EQ(options.Value("--dir"), "C:\\T");
  EXPECT_TRUE(options.Has("--dir"));
  EXPECT_TRUE(options.Flag("--active"));
  EXPECT_EQ(report.err, "");

  // An option given with an empty value is there; one not given is not.
  Options empty;
  // The empty word must be consumed as the value; were it read as an option, the call would fail
  // as unknown.
  ASSERT_TRUE(ParseOptions({"--user", ""}, 0, kValues, kFlags, &empty, &report));
  EXPECT_TRUE(empty.Has("--user"));
  EXPECT_FALSE(empty.Has("--dir"));
  EXPECT_EQ(empty.Value("--dir"), "");
  EXPECT_FALSE(empty.Flag("--active"));
}

TEST(CommandLineTest, AWrongOptionIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // The cases cover the three ways to fail: a word that is no option, a name at the end of the
  // line, and a value that cannot be stored. A flag takes no value, so the "yes" after --active is
  // judged as an option of its own. In "no value" the valid --active before --dir does not save
  // the line.
  const Case cases[] = {
      {"unknown", {"--colour", "red"}, "tarnodb: unknown option \"--colour\" (tarnodb --help)\n"},
      {"a value for a flag",
       {"--active", "yes"},
       "tarnodb: unknown option \"yes\" (tarnodb --help)\n"},
      {"no value", {"--active", "--dir"}, "tarnodb: --dir needs a value\n"},
      {"no code page 437 glyph",
       {"--user", "\xE2\x82\xAC"},
       "tarnodb: the value of --user holds a control character or one that code page 437 "
       "lacks\n"},
      {"a tab",
       {"--user", "a\tb"},
       "tarnodb: the value of --user holds a control character or one that code page 437 "
       "lacks\n"},
      // Its glyph is byte 1, a control byte in a record.
      {"a smiley",
       {"--dir", "\xE2\x98\xBA"},
       "tarnodb: the value of --dir holds a control character or one that code page 437 lacks\n"},
      {"no UTF-8",
       {"--user", "\xFF"},
       "tarnodb: the value of --user holds a control character or one that code page 437 "
       "lacks\n"},
  };
  for (const Case& c : cases) {
    // Options and report are new for each case, so `err` holds that case's line alone.
    Options options;
    Report report;
    EXPECT_FALSE(ParseOptions(c.args, 0, kValues, kFlags, &options, &report)) << c.name;
    EXPECT_EQ(report.err, c.err) << c.name;
    EXPECT_FALSE(report.problem) << c.name;
  }
}

// The limit itself still fits: 30 characters pass in a room of 30, and 31 are refused. An empty
// text fits too, and a text that fits leaves no line in the report.
TEST(CommandLineTest, ATextFitsItsRoomOrIsRefusedWhole) {
  Report report;
  EXPECT_TRUE(Fits("--user", std::string(30, 'u'), 30, &report));
  EXPECT_TRUE(Fits("--user", "", 30, &report));
  EXPECT_EQ(report.err, "");
  EXPECT_FALSE(Fits("--user", std::string(31, 'u'), 30, &report));
  EXPECT_EQ(report.err, "tarnodb: --user is 31 characters long; the record has room for 30\n");
  EXPECT_FALSE(report.problem);
}

}  // namespace
}  // namespace tarnodb
