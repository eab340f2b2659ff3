/*
 * Checks the pick list at three levels. The PickListTest cases feed keys straight to a PickList
 * and compare the highlight, the top row and the typed text. The PickWindowTest cases play a
 * script through RunPickList on a headless console and compare the recorded screens and beeps cell
 * by cell. The PickEffectTest cases look at each frame a FilmConsole keeps while the window opens
 * and closes, and at consoles where the window is refused or ends by itself. Most share kArea,
 * whose 15 rows decide when a list scrolls.
 */
#include "textui/pick_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "textui/cp437.h"
#include "textui/headless_backend.h"
#include "textui/screen_record.h"
#include "textui/testing.h"

namespace textui {
namespace {

using testing::Background;
using testing::ExpectSameScreen;
using testing::FillBackground;
using testing::FilmConsole;
using testing::Glyphs;
using testing::HeadlessRun;
using testing::Repeat;
using testing::RunHeadless;
using testing::TempDir;

constexpr int Ctrl(char letter) { return letter - 'A' + 1; }

// Upper-casing for the search: a to z, and é (0x82) to E as code page 437's table has it.
uint8_t TestUpper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  // Both e and é become E, so a plain e typed by the user finds an item that begins with é.
  return c == 0x82 ? 'E' : c;
}

std::vector<int> KeysOf(const std::string& text) {
  std::vector<int> keys;
  // Going through uint8_t keeps "\x82" at 0x82; where char is signed it would turn negative and
  // fall outside the range the search accepts.
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

// Items named "Item 01", "Item 02", ...
std::vector<std::string> NumberedItems(int count) {
  // The leading zero keeps prefixes apart: "item 2" matches 20 to 29 but not item 2, which is
  // "Item 02".
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i)
    items.push_back((i < 10 ? "Item 0" : "Item ") + std::to_string(i));
  return items;
}

// The function refers to the caller's vector, which must outlive every list or layout that uses
// it. Item numbers start at 1, and at() throws for one outside the vector, so a list that asks for
// an item it does not have fails the test.
ItemText ItemsOf(const std::vector<std::string>& items) {
  return [&items](int item) { return std::string_view(items.at(static_cast<size_t>(item - 1))); };
}

// With 40 items and 15 rows the last full page begins at 40 - 15 + 1 = 26, the largest top row any
// case can expect.
TEST(PickListTest, KeysMoveTheHighlightAndTheTopRow) {
  const std::vector<std::string> items = NumberedItems(40);
  struct Case {
    const char* name;
    int start;
    std::vector<int> keys;
    int highlight, top;
    PickKey last = PickKey::kHandled;
  };
  // The starting item is set as a jump, so a start of 40 or 30 begins with top 26. In the long Up
  // case, End gives item 40 and top 26; 14 of the 15 Ups reach item 26 on the top row, and the
  // last one pulls the top row to 25 with it. After Ctrl+Q or Ctrl+K, the next key is swallowed
  // even when it would move or search by itself.
  const Case cases[] = {
      {"Down", 1, {kKeyDown}, 2, 1},
      {"Ctrl+X", 1, {Ctrl('X')}, 2, 1},
      {"Ctrl+Z", 1, {Ctrl('Z')}, 2, 1},
      {"Down at the last", 40, {kKeyDown}, 40, 26},
      {"Down below the bottom row scrolls", 15, {kKeyDown}, 16, 2},
      {"Up", 5, {kKeyUp}, 4, 1},
      {"Ctrl+E", 5, {Ctrl('E')}, 4, 1},
      {"Ctrl+W", 5, {Ctrl('W')}, 4, 1},
      {"Up at the first", 1, {kKeyUp}, 1, 1},
      {"Up above the top row scrolls",
       1,
       {kKeyEnd, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp,
        kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp},
       25,
       25},
      {"PgDn", 1, {kKeyPgDn}, 16, 16},
      {"Ctrl+C", 1, {Ctrl('C')}, 16, 16},
      {"PgDn twice stops at the last page", 1, {kKeyPgDn, kKeyPgDn}, 31, 26},
      {"PgDn on the last page", 30, {kKeyPgDn}, 40, 26},
      {"PgUp", 40, {kKeyPgUp}, 25, 11},
      {"Ctrl+R", 40, {Ctrl('R')}, 25, 11},
      {"PgUp on the first page", 5, {kKeyPgUp}, 1, 1},
      {"Home", 30, {kKeyHome}, 1, 1},
      {"Ctrl+Q Ctrl+R", 30, {Ctrl('Q'), Ctrl('R')}, 1, 1},
      {"End", 1, {kKeyEnd}, 40, 26},
      {"Ctrl+Q Ctrl+C", 1, {Ctrl('Q'), Ctrl('C')}, 40, 26},
      {"Ctrl+Q waits for its second key", 7, {Ctrl('Q')}, 7, 1},
      {"Ctrl+Q and a key of no command", 7, {Ctrl('Q'), kKeyDown}, 7, 1},
      {"Ctrl+Q and a character", 7, {Ctrl('Q'), 'I'}, 7, 1},
      {"a Ctrl+K sequence does nothing", 7, {Ctrl('K'), Ctrl('C')}, 7, 1},
      {"keys of no command", 7, {kKeyLeft, kKeyRight, kKeyF1, kKeyIns, kKeyDel, kKeyTab}, 7, 1},
      {"Enter selects", 7, {kKeyEnter}, 7, 1, PickKey::kSelect},
      {"Esc quits", 7, {kKeyDown, kKeyEsc}, 8, 1, PickKey::kQuit},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so that no highlight, typed text or pending first key carries
    // over.
    PickList list(40, 15, ItemsOf(items), &TestUpper);
    list.SetHighlight(c.start);
    PickKey last = PickKey::kHandled;
    for (int key : c.keys) last = list.OnKey(key);
    EXPECT_EQ(list.highlight(), c.highlight) << c.name;
    EXPECT_EQ(list.top(), c.top) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
    // None of these keys may leave typed text behind, not even the 'I' after Ctrl+Q, which would
    // match every item if it reached the search.
    EXPECT_EQ(list.typed(), "") << c.name;
  }
}

TEST(PickListTest, StartHighlightOutsideTheListIsIgnored) {
  const std::vector<std::string> items = NumberedItems(40);
  struct Case {
    int start, highlight, top;
  };
  // Item 15 is on the bottom row already and scrolls nothing; 20 is out of view and goes to the
  // top row; 30 would leave blank rows below item 40 there, so the top stops at 26.
  const Case cases[] = {{0, 1, 1}, {-3, 1, 1}, {41, 1, 1}, {15, 15, 1}, {20, 20, 20}, {30, 30, 26}};
  for (const Case& c : cases) {
    PickList list(40, 15, ItemsOf(items), &TestUpper);
    list.SetHighlight(c.start);
    EXPECT_EQ(list.highlight(), c.highlight) << c.start;
    EXPECT_EQ(list.top(), c.top) << c.start;
  }
  // The count given to the list rules, not the vector behind it, which still holds 40 items here.
  PickList empty(0, 15, ItemsOf(items), &TestUpper);
  empty.SetHighlight(1);
  EXPECT_EQ(empty.highlight(), 0);
  // Movement, paging and searching must all cope with a count of 0, where clamping to the last
  // item or wrapping round the list would have no valid range.
  for (int key : {int{kKeyDown}, int{kKeyEnd}, int{kKeyPgDn}, int{'I'}})
    EXPECT_EQ(empty.OnKey(key), PickKey::kHandled);
  // There is no item to choose, so Enter ends the list as Esc does.
  EXPECT_EQ(empty.OnKey(kKeyEnter), PickKey::kQuit);
}

// Item 9 is longer than the typed text may grow, and the empty item 10 can never match, since at
// least one character has been typed whenever the search compares.
TEST(PickListTest, IncrementalSearch) {
  const std::vector<std::string> items = {
      "Adam Smith",            // 1
      "bob jones",             // 2
      "Jane Doe",              // 3
      "jim beam",              // 4
      "Joan Baez",             // 5
      "john doe",              // 6
      "Karl Berg",             // 7
      "\x82mile Zola",         // 8: émile
      "ABCDEFGHIJKLMNOPQRST",  // 9
      "",                      // 10: no user id
      "x-ray+1",               // 11
  };
  struct Case {
    const char* name;
    int start;
    std::vector<int> keys;
    int highlight;
    std::string typed;
  };
  // In "jox", j goes to 3, o to 5, and x matches nothing, so the text is emptied and the highlight
  // stays at 5. The cases that type an 'a' after j show by their result that the text was emptied:
  // "JA" would stay on Jane Doe at 3, while "A" alone goes on to 9. In the Up case, "JOH" would
  // have found item 6; instead H finds nothing and item 4 stays.
  const Case cases[] = {
      {"j moves on to the next entry beginning with j", 1, KeysOf("j"), 3, "J"},
      {"then o moves on to the next one beginning with jo", 1, KeysOf("jo"), 5, "JO"},
      {"o moves on from a j entry", 4, KeysOf("jo"), 5, "JO"},
      {"o stays on an entry beginning with jo", 6, KeysOf("jo"), 6, "JO"},
      {"the highlighted entry is tried first", 5, KeysOf("J"), 5, "J"},
      {"after the last entry comes the first", 7, KeysOf("j"), 3, "J"},
      {"a character no entry continues empties the text", 1, KeysOf("jox"), 5, ""},
      {"the character after it starts anew", 1, KeysOf("joxk"), 7, "K"},
      {"no entry at all", 3, KeysOf("q"), 3, ""},
      {"15 characters", 1, KeysOf("abcdefghijklmno"), 9, "ABCDEFGHIJKLMNO"},
      {"a 16th character empties the text", 1, KeysOf("abcdefghijklmnop"), 9, ""},
      {"space extends the text", 1, KeysOf("bob j"), 2, "BOB J"},
      {"+ and - extend the text", 1, KeysOf("x-ray+"), 11, "X-RAY+"},
      {"upper-cased by the list's function", 1, KeysOf("e"), 8, "E"},
      {"typed letters are upper-cased too", 1, KeysOf("\x82m"), 8, "EM"},
      {"a control character empties the text", 1, {'j', Ctrl('J'), 'a'}, 9, "A"},
      {"Ctrl+A empties it", 1, {'j', Ctrl('A')}, 3, ""},
      {"Ins empties it", 1, {'j', kKeyIns, 'a'}, 9, "A"},
      {"Del empties it", 1, {'j', kKeyDel, 'a'}, 9, "A"},
      {"F7 empties it", 1, {'j', kKeyF7, 'a'}, 9, "A"},
      {"F8 empties it", 1, {'j', kKeyF8, 'a'}, 9, "A"},
      {"a Ctrl+K sequence empties it", 1, {'j', Ctrl('K'), 'B', 'a'}, 9, "A"},
      {"Up empties it before moving", 1, {'j', 'o', kKeyUp, 'h'}, 4, ""},
      {"Home empties it", 1, {'j', kKeyHome, 'a'}, 1, "A"},
      {"Ctrl+Q Ctrl+C empties it", 1, {'k', Ctrl('Q'), Ctrl('C'), 'x'}, 11, "X"},
  };
  for (const Case& c : cases) {
    PickList list(static_cast<int>(items.size()), 15, ItemsOf(items), &TestUpper);
    list.SetHighlight(c.start);
    // Searching never ends the list, so each key must answer kHandled, including those that match
    // nothing.
    for (int key : c.keys) EXPECT_EQ(list.OnKey(key), PickKey::kHandled) << c.name;
    EXPECT_EQ(list.highlight(), c.highlight) << c.name;
    EXPECT_EQ(list.typed(), c.typed) << c.name;
  }

  // An entry found out of view goes to the top row, as far as the list reaches.
  const std::vector<std::string> many = NumberedItems(40);
  PickList list(40, 15, ItemsOf(many), &TestUpper);
  // The first five characters match item 1 and stay there; the 2 makes it "ITEM 2", whose first
  // match is item 20, beyond the 15 rows in view.
  for (int key : KeysOf("item 2")) list.OnKey(key);
  EXPECT_EQ(list.highlight(), 20);
  EXPECT_EQ(list.top(), 20);
  // Home also empties the typed text; without it the next i would extend "ITEM 2" instead of
  // beginning a new search.
  list.OnKey(kKeyHome);
  for (int key : KeysOf("item 3")) list.OnKey(key);
  EXPECT_EQ(list.highlight(), 30);
  EXPECT_EQ(list.top(), 26);
  // Extends the text left from the loop above to "ITEM 37"; item 37 lies within rows 26 to 40.
  for (int key : KeysOf("7")) list.OnKey(key);
  EXPECT_EQ(list.highlight(), 37);
  EXPECT_EQ(list.top(), 26);  // in view: no scrolling
}

// The list area of the recipient pick: columns 20 to 60, rows 6 to 20.
constexpr Rect kArea = {20, 6, 60, 20};

// The layout reads `items` by reference through ItemsOf, so callers keep the vector in a named
// variable for as long as the layout is used. The title is 11 cells wide in an area of 41, which
// leaves 15 border cells on either side in the expected screens.
PickListLayout LayoutOf(const std::vector<std::string>& items, int initial = 1) {
  PickListLayout layout;
  layout.area = kArea;
  layout.title = " Match: jo ";
  layout.count = static_cast<int>(items.size());
  layout.items = ItemsOf(items);
  layout.upperCase = &TestUpper;
  layout.initial = initial;
  // No pause between the steps of opening and closing, so only the test that measures time has to
  // wait for them.
  layout.stepDelayMs = 0;
  return layout;
}

class PickWindowTest : public ::testing::Test {
 protected:
  // The headless run is given this directory, so a test stops here when it could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Runs `layout` on a headless console over the background, playing `script`; the recorded
  // screens land in screens_, the beeps in beeps_.
  PickResult Run(const PickListLayout& layout, const std::string& script, bool colour = true) {
    PickResult result;
    // The lambda writes through a reference to `result`; if it never ran, the default kQuit with
    // item 0 would be returned.
    HeadlessRun run = RunHeadless(dir_, script, colour,
                                  [&](Console& console) { result = RunPickList(console, layout); });
    after_ = run.after;
    // A test may call Run once for each of its cases, so what the previous run recorded must go
    // first.
    screens_.clear();
    beeps_.clear();
    for (RecordEntry& entry : run.entries) {
      if (entry.kind == RecordEntry::Kind::kScreen) screens_.push_back(entry.screen);
      if (entry.kind == RecordEntry::Kind::kBeep)
        beeps_.push_back(std::to_string(entry.hertz) + " " + std::to_string(entry.milliseconds));
    }
    return result;
  }

  // The highlighted row of the list area (6 to 20), checking that it is the only one.
  int HighlightedRow(const Screen& screen) {
    int found = 0;
    for (int y = 6; y <= 20; ++y) {
      if (screen.At(20, y).attr != 0x3E) continue;
      EXPECT_EQ(found, 0) << "rows " << found << " and " << y;
      found = y;
    }
    return found;
  }

  TempDir dir_;
  std::vector<Screen> screens_;
  std::vector<std::string> beeps_;
  // Has no cells until Run puts the screen left after the window closed here.
  Screen after_{0, 0};
};

// Compares the whole screen with one built by hand: 16 items in 15 rows, so that a scroll mark is
// due, one item too long for the 41 columns and one empty.
TEST_F(PickWindowTest, DrawsListFrameTitleShadowAndScrollMarks) {
  std::vector<std::string> items = NumberedItems(16);
  items[0] = "A user id of more than forty-one characters, cut";
  // An empty item still takes up its row, drawn as blanks between the borders.
  items[2] = "";
  const std::string blank41(41, ' ');
  // Columns 19 to 62, rows 5 to 22; "." is a cell the window leaves alone.
  const std::string rows[] = {
      "╒" + Repeat("═", 15) + " Match: jo " + Repeat("═", 15) + "╕.",
      "│A user id of more than forty-one characte│█",
      "│Item 02" + std::string(34, ' ') + "│█",
      "│" + blank41 + "│█",
      "│Item 04" + std::string(34, ' ') + "│█",
  };
  // i item, h highlighted item, f frame, t title and scroll marks, s shadow.
  const std::string attributes[] = {
      "f" + std::string(15, 'f') + std::string(11, 't') + std::string(15, 'f') + "f.",
      "f" + std::string(41, 'i') + "fs",
      "f" + std::string(41, 'h') + "fs",
  };
  struct Case {
    const char* name;
    bool colour;
    std::map<char, uint8_t> attrs;
  };
  const Case cases[] = {
      {"colour", true, {{'i', 0x1E}, {'h', 0x3E}, {'f', 0x13}, {'t', 0x3F}, {'s', 0x08}}},
      {"monochrome", false, {{'i', 0x07}, {'h', 0x70}, {'f', 0x07}, {'t', 0x70}, {'s', 0x0F}}},
  };
  for (const Case& c : cases) {
    const PickResult result = Run(LayoutOf(items, 2), "Esc\n", c.colour);
    EXPECT_EQ(result.end, PickEnd::kQuit) << c.name;
    // One screen is recorded for each wait for a key, and Esc answers the first wait.
    ASSERT_EQ(screens_.size(), 1u) << c.name;
    const Screen& shown = screens_[0];
    // Starting from the background means that a cell drawn outside the window shows up as a
    // difference too.
    Screen expected = Background();
    // Puts one row of the window, columns 19 to 62, into `expected`: `glyphs` is UTF-8 and is read
    // one character for each cell, `codes` has one byte for each cell and picks the attribute from
    // the case's map.
    auto expect = [&](int y, const std::string& glyphs, const std::string& codes) {
      size_t pos = 0;
      for (int x = 19; x <= 62; ++x) {
        char32_t glyph;
        ASSERT_TRUE(NextUtf8(glyphs, &pos, &glyph)) << c.name << " row " << y;
        const char code = codes[static_cast<size_t>(x - 19)];
        // Skipped only after the glyph was read, so that the position in `glyphs` stays in step
        // with the column.
        if (code == '.') continue;
        expected.At(x, y) = Cell{static_cast<uint8_t>(Cp437FromGlyph(glyph)), c.attrs.at(code)};
      }
    };
    expect(5, rows[0], attributes[0]);
    // Row 7 shows item 2, the one highlighted at the start, and so takes the highlight attributes.
    for (int y = 6; y <= 9; ++y) expect(y, rows[y - 5], attributes[y == 7 ? 2 : 1]);
    // Row y shows item y - 5, at index y - 6: row 10 has "Item 05", 7 characters and 34 blanks to
    // fill 41 columns.
    for (int y = 10; y <= 20; ++y)
      expect(y, "│" + items[y - 6] + std::string(34, ' ') + "│█", attributes[1]);
    // Entries lie below the last row only: the first mark is a blank.
    expect(21, "╘" + Repeat("═", 39) + " ↓╛█", "f" + std::string(39, 'f') + "ttfs");
    // The bottom shadow begins one column to the right of the frame, so column 19 keeps its
    // background.
    expect(22, "." + Repeat("▀", 43), "." + std::string(43, 's'));
    ExpectSameScreen(shown, expected, c.name);
    // Closing must put back what the window covered, its shadow included.
    ExpectSameScreen(after_, Background(), std::string(c.name) + " after");
  }
}

TEST_F(PickWindowTest, ScrollMarksShowWhereEntriesLie) {
  struct Case {
    const char* name;
    int count, initial;
    const char* script;
    std::string marks;  // columns 59 and 60 of row 21
  };
  // Only a list longer than the 15 rows gets marks; with exactly 15 the border runs on through
  // both cells. With 16 items End moves the top row to 2, so one item is hidden above and none
  // below. Starting at item 20 of 40 shows items 20 to 34, with more on both sides.
  const Case cases[] = {
      {"15 entries: no marks", 15, 1, "End\nEsc\n", "══"},
      {"16 entries at the start", 16, 1, "Esc\n", " ↓"},
      {"16 entries scrolled", 16, 1, "End\nEsc\n", "↑ "},
      {"40 entries in the middle", 40, 20, "Esc\n", "↑↓"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> items = NumberedItems(c.count);
    Run(LayoutOf(items, c.initial), c.script);
    ASSERT_FALSE(screens_.empty()) << c.name;
    // The script may hold a key before Esc, so the screen to judge is the one at the final wait.
    const Screen& last = screens_.back();
    EXPECT_EQ(Glyphs(last, 59, 60, 21), c.marks) << c.name;
    EXPECT_EQ(Glyphs(last, 19, 19, 21) + Glyphs(last, 61, 61, 21), "╘╛") << c.name;
    // Without marks the two cells keep the frame's attribute; with them both take the title's,
    // even where the mark is a blank.
    const uint8_t attr = c.count > 15 ? 0x3F : 0x13;
    EXPECT_EQ(last.At(59, 21).attr, attr) << c.name;
    EXPECT_EQ(last.At(60, 21).attr, attr) << c.name;
  }
}

TEST_F(PickWindowTest, RunsUntilEnterOrEsc) {
  const std::vector<std::string> items = NumberedItems(30);
  struct Case {
    const char* script;
    int initial;
    PickEnd end;
    int item;
    std::vector<int> rows;  // the highlighted row at each wait
  };
  // An item stands on row 6 + item - top. In the third case End shows item 30 with top 16, on row
  // 20; PgUp gives item 15 with top 1 and PgDn goes back to 30 with top 16, so the row stays at 20
  // while the list scrolls. Each character of a Text line is a key with its own wait: "item 0"
  // still matches item 1, and only the final 2 moves on to row 7.
  const Case cases[] = {
      {"Enter", 5, PickEnd::kSelect, 5, {10}},
      {"Down\nEnter", 5, PickEnd::kSelect, 6, {10, 11}},
      {"Home\nEnd\nPgUp\nPgDn\nEnter", 5, PickEnd::kSelect, 30, {10, 6, 20, 20, 20}},
      {"Text item 02\nEnter", 1, PickEnd::kSelect, 2, {6, 6, 6, 6, 6, 6, 6, 7}},
      {"Esc", 5, PickEnd::kQuit, 5, {10}},
      {"Down\nEsc", 5, PickEnd::kQuit, 6, {10, 11}},
      {"", 5, PickEnd::kQuit, 5, {10}},  // the script ran out
      {"Enter", 0, PickEnd::kSelect, 1, {6}},
      {"Enter", 31, PickEnd::kSelect, 1, {6}},
  };
  for (const Case& c : cases) {
    const PickResult result = Run(LayoutOf(items, c.initial), c.script);
    EXPECT_EQ(result.end, c.end) << c.script;
    EXPECT_EQ(result.item, c.item) << c.script;
    std::vector<int> rows;
    for (const Screen& screen : screens_) rows.push_back(HighlightedRow(screen));
    EXPECT_EQ(rows, c.rows) << c.script;
    ExpectSameScreen(after_, Background(), c.script);
  }
}

TEST_F(PickWindowTest, ATitleWiderThanTheFrameKeepsItsBeginningBetweenTheCorners) {
  const std::vector<std::string> items = NumberedItems(3);
  PickListLayout layout = LayoutOf(items);
  // The 8 characters of " Match: " and 33 of the x fill the 41 columns between the corners; the
  // other 17 and the last blank must be cut off.
  layout.title = " Match: " + std::string(50, 'x') + " ";
  Run(layout, "Esc\n");
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_EQ(Glyphs(screens_[0], 19, 61, 5), "╒ Match: " + std::string(33, 'x') + "╕");
  // The cells beside both corners must still show the background, so the long title has not run
  // past the frame.
  EXPECT_EQ(Glyphs(screens_[0], 18, 18, 5) + Glyphs(screens_[0], 62, 62, 5),
            Glyphs(Background(), 18, 18, 5) + Glyphs(Background(), 62, 62, 5));
}

// The script offers an Enter that must stay unread: no wait is recorded, and the result is a quit,
// not a choice.
TEST_F(PickWindowTest, AnEmptyListBeepsAndEndsWithoutWaiting) {
  const std::vector<std::string> none;
  const PickResult result = Run(LayoutOf(none), "Enter\n");
  EXPECT_EQ(result.end, PickEnd::kQuit);
  EXPECT_EQ(result.item, 0);
  EXPECT_TRUE(screens_.empty());
  EXPECT_EQ(beeps_, std::vector<std::string>{"700 100"});
  ExpectSameScreen(after_, Background(), "after");
}

// The rectangle of cells that differ from the background, or an empty one.
Rect Changed(const Screen& screen) {
  const Screen background = Background(screen.width(), screen.height());
  // Starts inside out, so the first differing cell sets all four edges; if no cell differs, x1
  // stays greater than x2, which the caller takes as an unchanged screen.
  Rect r = {screen.width() + 1, screen.height() + 1, 0, 0};
  for (int y = 1; y <= screen.height(); ++y)
    for (int x = 1; x <= screen.width(); ++x)
      if (!(screen.At(x, y) == background.At(x, y))) {
        r = {std::min(r.x1, x), std::min(r.y1, y), std::max(r.x2, x), std::max(r.y2, y)};
      }
  return r;
}

// Follows the window frame by frame: 0 to 6 grow, 7 and 8 are the two waits, 9 to 15 shrink, and
// 16 is the restored screen.
TEST(PickEffectTest, GrowsFromTheCentreAndShrinksBack) {
  const std::vector<std::string> items = NumberedItems(20);
  PickListLayout layout = LayoutOf(items);
  layout.stepDelayMs = 10;
  FilmConsole console(80, 25, {kKeyDown, kKeyEnter});
  const auto start = std::chrono::steady_clock::now();
  const PickResult result = RunPickList(console, layout);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.end, PickEnd::kSelect);
  EXPECT_EQ(result.item, 2);
  EXPECT_EQ(console.waits, 2);

  // 7 growing steps, the two waits, 7 shrinking steps, the screen put back.
  ASSERT_EQ(console.frames.size(), 17u);
  // 14 steps of 10 ms make at least 140 ms; there is no upper limit, since a busy machine may take
  // longer.
  EXPECT_GE(took, std::chrono::milliseconds(14 * 10));
  const Rect full = WindowArea(kArea);
  // The middle cell of kArea, (20 + 60) / 2 and (6 + 20) / 2; the first growing frame must lie
  // around it.
  Rect before = {40, 13, 40, 13};
  for (size_t i = 0; i < console.frames.size(); ++i) {
    const Screen& frame = console.frames[i];
    const Rect r = Changed(frame);
    const std::string what = "frame " + std::to_string(i);
    if (i == 16) {
      EXPECT_GT(r.x1, r.x2) << what << ": the screen is put back";
      continue;
    }
    if (i == 7 || i == 8) {  // the waits: the whole window
      EXPECT_TRUE(r.x1 == full.x1 && r.y1 == full.y1 && r.x2 == full.x2 && r.y2 == full.y2) << what;
      // The first shrinking frame is then measured against the full window.
      before = full;
      continue;
    }
    // An empty window (frame and shadow around a blank inner area), centred on the list area.
    const Rect inner = {r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2 - 2};
    // A difference of one cell is allowed, because a size with an odd number of cells left over
    // cannot be centred exactly.
    EXPECT_LE(std::abs((inner.x1 - kArea.x1) - (kArea.x2 - inner.x2)), 1) << what;
    EXPECT_LE(std::abs((inner.y1 - kArea.y1) - (kArea.y2 - inner.y2)), 1) << what;
    EXPECT_EQ(Glyphs(frame, r.x1, r.x1, r.y1), "╒") << what;
    EXPECT_EQ(Glyphs(frame, inner.x2 + 1, inner.x2 + 1, inner.y2 + 1), "╛") << what;
    // Items and title text do not belong in the steps; the inner area stays blank until the window
    // has its full size.
    EXPECT_EQ(Glyphs(frame, inner.x1, inner.x2, inner.y1), std::string(inner.width(), ' ')) << what;
    const bool within =
        r.x1 >= before.x1 && r.y1 >= before.y1 && r.x2 <= before.x2 && r.y2 <= before.y2;
    const bool around =
        r.x1 <= before.x1 && r.y1 <= before.y1 && r.x2 >= before.x2 && r.y2 >= before.y2;
    // A growing frame must hold the one before it and a shrinking one must lie within it. Its top
    // edge must also lie below the full window's, so that no step shows the final height early.
    EXPECT_TRUE(i < 7 ? around && r.y1 > full.y1 : within && r.y1 > full.y1)
        << what << (i < 7 ? " grows" : " shrinks");
    before = r;
  }
  EXPECT_EQ(Changed(console.frames[0]).height(), 1 + 2 + 1) << "one row, its frame, the shadow";
}

TEST(PickEffectTest, AnEmptyListShowsItsFrameAndTitleWhileItBeeps) {
  const std::vector<std::string> none;
  // No keys are supplied, so the run has to end without asking for one.
  FilmConsole console(80, 25);
  const PickResult result = RunPickList(console, LayoutOf(none));
  EXPECT_EQ(result.end, PickEnd::kQuit);
  EXPECT_EQ(console.waits, 0);
  // The beep comes right after the whole window was shown (frame 8, after 7 growing steps).
  ASSERT_EQ(console.beeps, std::vector<std::string>{"700 100 after frame 8"});
  // Frames are indexed from 0, so the eighth is at 7.
  const Screen& shown = console.frames[7];
  EXPECT_EQ(Glyphs(shown, 19, 61, 5),
            "╒" + Repeat("═", 15) + " Match: jo " + Repeat("═", 15) + "╕");
  for (int y = 6; y <= 20; ++y) {
    // Blank rows must still be painted in the list's own colours, with the right border and the
    // shadow beside them.
    EXPECT_EQ(Glyphs(shown, 19, 62, y), "│" + std::string(41, ' ') + "│█") << y;
    EXPECT_EQ(shown.At(20, y).attr, 0x1E) << y;
  }
  EXPECT_EQ(Glyphs(shown, 19, 61, 21), "╘" + Repeat("═", 41) + "╛");
  ExpectSameScreen(console.frames.back(), Background(), "after");
}

TEST(PickEffectTest, AWindowOffTheScreenIsNotMade) {
  const std::vector<std::string> items = NumberedItems(3);
  struct Case {
    int width, height;
    PickEnd end;
  };
  // The frame reaches column 61 and row 21, so 60 columns or 20 rows are one too few, while 61 by
  // 21 holds it exactly and loses only the shadow.
  const Case cases[] = {{60, 25, PickEnd::kError},
                        {80, 20, PickEnd::kError},
                        {61, 21, PickEnd::kQuit}};  // the shadow is clipped
  for (const Case& c : cases) {
    FilmConsole console(c.width, c.height);
    EXPECT_EQ(RunPickList(console, LayoutOf(items)).end, c.end) << c.width << "x" << c.height;
    if (c.end == PickEnd::kError) {
      EXPECT_TRUE(console.frames.empty()) << c.width;
    }
    // In the refused cases the screen was never touched; in the last one it has been put back.
    ExpectSameScreen(console.screen(), Background(c.width, c.height), "after");
  }
}

TEST(PickEffectTest, UnattendedEndsAtOnceAsByEsc) {
  const std::vector<std::string> items = NumberedItems(3);
  UnattendedConsole console;
  // The background is put there first so that any drawing by the list would show.
  FillBackground(console.screen());
  // Item 2 is highlighted at the start, yet the end must be kQuit: a preset highlight does not
  // count as a choice.
  const PickResult result = RunPickList(console, LayoutOf(items, 2));
  EXPECT_EQ(result.end, PickEnd::kQuit);
  ExpectSameScreen(console.screen(), Background(), "after");
}

}  // namespace
}  // namespace textui
