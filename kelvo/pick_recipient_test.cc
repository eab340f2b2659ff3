#include "kelvo/pick_recipient.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "common/run.h"
#include "kelvo/key_list.h"
#include "tests/test_support.h"
#include "textui/cp437.h"
#include "textui/headless_backend.h"
#include "textui/screen_record.h"

namespace kelvo {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

KeyList ListOf(const std::vector<std::string>& userIds) {
  KeyList list;
  for (const std::string& userId : userIds)
    EXPECT_EQ(list.Insert(MakeKeyEntry(userId, "1A2B3C")), KeyListStatus::kOk) << userId;
  return list;
}

// In list order: the entry without user id first, equal user ids latest first.
const std::vector<std::string> kItems = {
    "",                                                         // 1
    "Anna Berg <anna@example.se>",                              // 2
    "bj\x94rn Lind",                                            // 3: björn
    "CARL WEISS",                                               // 4
    "Carl Weiss",                                               // 5
    "\x82mile Zola",                                            // 6: émile, as EMILE
    "Jo Nordin",                                                // 7
    "joan Baez",                                                // 8
    "John Doe",                                                 // 9
    "Zed, whose user id runs well past the forty-one columns",  // 10
};

KeyList TheItems() {
  // Inserted out of order, the two Carls in the reverse of their list order.
  return ListOf({kItems[8], kItems[4], kItems[1], kItems[0], kItems[9], kItems[3], kItems[6],
                 kItems[2], kItems[5], kItems[7]});
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The glyphs of columns x1 to x2 of row y.
std::string Glyphs(const textui::Screen& screen, int x1, int x2, int y) {
  std::string out;
  for (int x = x1; x <= x2; ++x) textui::AppendUtf8(textui::Cp437Glyph(screen.At(x, y).ch), &out);
  return out;
}

class PickRecipientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Picks over `list` on a headless console playing `script`; the recorded screens land in
  // screens_, the beeps in beeps_.
  int Pick(const KeyList& list, std::string_view searchText, const std::string& script) {
    WriteFile(dir_.Path("keys"), script);
    std::remove(dir_.Path("record").c_str());
    textui::HeadlessConsole console(dir_.Path("keys"), dir_.Path("record"), true);
    common::Run run(common::Program::kKelvo, env_);
    const int item = PickRecipient(run, console, list, searchText);
    screens_.clear();
    beeps_.clear();
    std::vector<textui::RecordEntry> entries;
    std::string error;
    EXPECT_TRUE(textui::ParseRecord(ReadFile(dir_.Path("record")).value_or(""), &entries, &error))
        << error;
    for (textui::RecordEntry& entry : entries) {
      if (entry.kind == textui::RecordEntry::Kind::kScreen) screens_.push_back(entry.screen);
      if (entry.kind == textui::RecordEntry::Kind::kBeep)
        beeps_.push_back(std::to_string(entry.hertz) + " " + std::to_string(entry.milliseconds));
    }
    return item;
  }

  // The highlighted item on a screen (the list starts at its first entry), 0 for none.
  static int Highlighted(const textui::Screen& screen) {
    for (int y = 6; y <= 20; ++y)
      if (screen.At(20, y).attr == 0x3E) return y - 5;
    return 0;
  }

  TempDir dir_;
  common::Env env_;
  std::vector<textui::Screen> screens_;
  std::vector<std::string> beeps_;
};

TEST_F(PickRecipientTest, OpensOnTheSearchedEntryAndGivesTheChosenOne) {
  const KeyList list = TheItems();
  for (int i = 0; i < list.count(); ++i) ASSERT_EQ(list.At(i).userId, kItems[i]) << i;
  struct Case {
    const char* search;
    const char* script;
    int start, result;
  };
  const Case cases[] = {
      {"", "Enter", 1, 1},                             // empty: entry 1
      {"anna berg <ANNA@example.se>", "Enter", 2, 2},  // equal apart from case
      {"carl weiss", "Enter", 4, 4},                   // the first of equal ones
      {"jo", "Enter", 7, 7},                           // the beginning of a user id
      {"joa", "Enter", 8, 8},                          // "jo nordin" sorts before it
      {"D", "Enter", 6, 6},                            // no match: the next one, é as E
      {"zz", "Enter", 1, 1},                           // after every entry: entry 1
      {"jo", "Down\nEnter", 7, 8},                     //
      {"jo", "End\nEnter", 7, 10},                     //
      {"jo", "Esc", 7, 0},                             //
      {"jo", "Down\nEsc", 7, 0},                       //
      {"jo", "Text e\nEnter", 7, 6},                   // é is upper-cased to E
      {"anna", "Text j\nText o\nEnter", 2, 7},         // j: Jo Nordin; o stays there
      {"anna", "Text j\nText oa\nEnter", 2, 8},        // a: on to joan
      {"anna", "Text jox\nText c\nEnter", 2, 4},       // x ends the search; c starts anew
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.search) + " / " + c.script;
    EXPECT_EQ(Pick(list, c.search, c.script), c.result) << name;
    ASSERT_FALSE(screens_.empty()) << name;
    EXPECT_EQ(Highlighted(screens_[0]), c.start) << name;
  }
}

TEST_F(PickRecipientTest, ShowsTheTitleAndEachUserIdCutToTheListWidth) {
  const KeyList list = TheItems();
  Pick(list, "jo", "Esc");
  ASSERT_EQ(screens_.size(), 1u);
  const textui::Screen& shown = screens_[0];
  EXPECT_EQ(Glyphs(shown, 19, 61, 5),
            "╒" + Repeat("═", 15) + " Match: jo " + Repeat("═", 15) + "╕");
  const std::string rows[] = {
      "",           "Anna Berg <anna@example.se>",
      "björn Lind", "CARL WEISS",
      "Carl Weiss", "émile Zola",
      "Jo Nordin",  "joan Baez",
      "John Doe",   "Zed, whose user id runs well past the for",
  };
  for (int i = 0; i < 10; ++i) {
    std::string row = "│" + rows[i];
    const size_t width = i == 2 || i == 5 ? rows[i].size() - 1 : rows[i].size();  // ö, é
    row += std::string(41 - width, ' ') + "│█";
    EXPECT_EQ(Glyphs(shown, 19, 62, 6 + i), row) << "row " << 6 + i;
  }
  for (int y = 16; y <= 20; ++y)
    EXPECT_EQ(Glyphs(shown, 19, 62, y), "│" + std::string(41, ' ') + "│█") << "row " << y;
  // Ten entries: no scroll marks.
  EXPECT_EQ(Glyphs(shown, 19, 62, 21), "╘" + Repeat("═", 41) + "╛█");

  Pick(list, "", "Esc");
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_EQ(Glyphs(screens_[0], 19, 61, 5),
            "╒" + Repeat("═", 16) + " Match:  " + Repeat("═", 16) + "╕");
}

TEST_F(PickRecipientTest, AnEmptyListBeepsAndGivesNoneWithoutWaiting) {
  const KeyList empty;
  EXPECT_EQ(Pick(empty, "anna", "Enter"), 0);
  EXPECT_TRUE(screens_.empty());
  EXPECT_EQ(beeps_, std::vector<std::string>{"700 100"});
}

TEST(PickRecipientUnattendedTest, GivesNoneAtOnce) {
  const KeyList list = TheItems();
  textui::UnattendedConsole console;
  common::Env env;
  common::Run run(common::Program::kKelvo, env);
  EXPECT_EQ(PickRecipient(run, console, list, "jo"), 0);
}

// A screen the window does not fit on.
class NarrowConsole : public textui::Console {
 public:
  NarrowConsole() : Console(60, 25) {}
  void Refresh() override {}
  int WaitKey() override { return textui::kKeyEnter; }
  void Beep(int, int) override {}
};

TEST(PickRecipientDeathTest, AScreenTooNarrowShowsMessage22AndEnds) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir.Path("keys"), "Enter\n");
  const KeyList list = TheItems();
  EXPECT_EXIT(
      {
        // The message window goes to the process's console: the headless one, here.
        setenv("TEXTUI_SCRIPT", dir.Path("keys").c_str(), 1);
        setenv("TEXTUI_RECORD", dir.Path("record").c_str(), 1);
        common::Env env;
        common::Run run(common::Program::kKelvo, env);
        NarrowConsole narrow;
        PickRecipient(run, narrow, list, "jo");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<textui::RecordEntry> entries;
  std::string error;
  ASSERT_TRUE(textui::ParseRecord(ReadFile(dir.Path("record")).value_or(""), &entries, &error))
      << error;
  ASSERT_EQ(entries.size(), 1u);
  std::string shown;
  for (int y = 1; y <= 25; ++y) shown += textui::RowGlyphs(entries[0].screen, y) + "\n";
  EXPECT_NE(shown.find(" Kelvo Error "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Unable to display pick list of recipients"), std::string::npos) << shown;
}

}  // namespace
}  // namespace kelvo
