#include "common/setting_names.h"

#include <string>

#include "gtest/gtest.h"

namespace common {
namespace {

TEST(SettingNamesTest, EitherProgramsKeysAreSettings) {
  for (const char* key : {"PROG", "SIGO", "PRIV", "SIGP", "TARNO", "TEMP", "USER", "PASS", "BAK",
                          "DEBUG", "OUTBOX", "FORUM", "DECODE", "LIST", "APPEND"}) {
    EXPECT_TRUE(IsSettingName(key)) << key;
  }
  for (const char* key : {"FORUMS", "USR", "APEND", "", "list", "PASSWORD"}) {
    EXPECT_FALSE(IsSettingName(key)) << key;
  }
}

TEST(SettingNamesTest, AnUnknownKeyIsNamedWithTheNearestSetting) {
  struct Case {
    int line;
    const char* key;
    std::string words;
  } const cases[] = {
      {4, "FORUMS", "KELVO.CFG line 4: FORUMS= is not a setting; did you mean FORUM?"},
      {2, "USR", "KELVO.CFG line 2: USR= is not a setting; did you mean USER?"},
      {7, "APEND", "KELVO.CFG line 7: APEND= is not a setting; did you mean APPEND?"},
      {1, "forums", "KELVO.CFG line 1: forums= is not a setting; did you mean FORUM?"},
      {3, "TMP", "KELVO.CFG line 3: TMP= is not a setting; did you mean TEMP?"},
      // Two edits away, among names of its own length: the first of the tables.
      {5, "PRXX", "KELVO.CFG line 5: PRXX= is not a setting; did you mean PROG?"},
      // Too far from every name for a guess.
      {9, "COLOUR", "KELVO.CFG line 9: COLOUR= is not a setting"},
      {9, "PASSWORD", "KELVO.CFG line 9: PASSWORD= is not a setting"},
      {9, "XY", "KELVO.CFG line 9: XY= is not a setting"},
      // Not one short word: it may be part of a pass phrase, so the line alone is named.
      {6, "PASS my", "KELVO.CFG line 6 is not a setting"},
      {6, "PASSPHRASE", "KELVO.CFG line 6 is not a setting"},
      {6, "PASS-x", "KELVO.CFG line 6 is not a setting"},
      {8, "", "KELVO.CFG line 8 is not a setting"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownSettingWords(c.line, c.key), c.words) << c.key;
}

}  // namespace
}  // namespace common
