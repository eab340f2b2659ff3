/*
 * Compares what RunDialog draws, returns and logs with expectations written out by hand. The
 * fixture's Run plays a key script on a headless console, then keeps the result, the recorded
 * screens and the screen left behind, so a case can check both the window and the restored
 * background. The console records a screen at every wait, so the number of screens is also the
 * number of keys the dialog asked for. Unattended consoles have no record, so there the captured
 * standard error is compared instead.
 */
#include "textui/dialog.h"

#include <gtest/gtest.h>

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
using testing::HeadlessRun;
using testing::Repeat;
using testing::RunHeadless;
using testing::TempDir;

// A small window: inner area columns 11 to 22, rows 5 to 9; frame 10 to 23, 4 to 10; shadow
// in column 24 and row 11.
DialogLayout SmallDialog() {
  // Lines and button are placed from 1 inside the inner area: "Hello" at column 2, row 2 starts at
  // screen column 11 + 2 - 1 = 12, row 5 + 2 - 1 = 6. The button covers columns 13 to 20 with the
  // default width 8, and its two-character label starts at 13 + (8 - 2) / 2 = 16. Moving anything
  // here means redrawing both tables below.
  DialogLayout layout;
  layout.inner = {11, 5, 22, 9};
  layout.title = " T ";
  layout.lines = {{2, 2, "Hello"}, {3, 3, "\x81-\xB3"}};
  layout.buttonColumn = 3;
  layout.buttonRow = 5;
  return layout;
}

// Columns 10 to 24, rows 4 to 11; "." is a cell the window leaves alone.
const char* const kSmallGlyphs[] = {
    "╒════ T ═════╕.",  //
    "│            │█",  //
    "│ Hello      │█",  //
    "│  ü-│       │█",  //
    "│            │█",  //
    "│     Ok     │█",  //
    "╘════════════╛█",  //
    ".▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
};
// i inner, f frame, t title, s shadow, b button, h its hot key.
const char* const kSmallAttributes[] = {
    "ffffftttffffff.",  //
    "fiiiiiiiiiiiifs",  //
    "fiiiiiiiiiiiifs",  //
    "fiiiiiiiiiiiifs",  //
    "fiiiiiiiiiiiifs",  //
    "fiibbbbhbbbiifs",  //
    "ffffffffffffffs",  //
    ".ssssssssssssss",
};

class DialogTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no test goes on without
  // its directory.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // Runs `layout` on a headless console over the background with `script`; the recorded screens
  // land in screens_.
  DialogEnd Run(const DialogLayout& layout, const std::string& script, bool colour = true) {
    // Starts as kError so that a callback that never ran cannot pass for a selected or quit
    // dialog.
    DialogEnd end = DialogEnd::kError;
    HeadlessRun run = RunHeadless(dir_, script, colour,
                                  [&](Console& console) { end = RunDialog(console, layout); });
    after_ = run.after;
    // Tests call Run in a loop; without this the screens of earlier cases would be counted again.
    screens_.clear();
    for (RecordEntry& entry : run.entries) screens_.push_back(entry.screen);
    return end;
  }

  TempDir dir_;
  std::vector<Screen> screens_;
  // Has no cells until Run assigns it, so it is only worth comparing after a Run.
  Screen after_{0, 0};
};

// The same two tables serve both colour modes: the glyphs stay equal and only the map from letter
// to attribute changes.
TEST_F(DialogTest, DrawsFrameTitleShadowLinesAndButton) {
  struct Case {
    const char* name;
    bool colour;
    std::map<char, uint8_t> attributes;
  };
  const Case cases[] = {
      {"colour",
       true,
       {{'i', 0x1E}, {'f', 0x13}, {'t', 0x3F}, {'s', 0x08}, {'b', 0x70}, {'h', 0x7E}}},
      {"monochrome",
       false,
       {{'i', 0x07}, {'f', 0x07}, {'t', 0x70}, {'s', 0x0F}, {'b', 0x70}, {'h', 0x7F}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(SmallDialog(), "Enter\n", c.colour), DialogEnd::kSelect) << c.name;
    ASSERT_EQ(screens_.size(), 1u) << c.name;
    // Starting from the background makes the comparison cover the whole screen: a cell changed
    // outside the window fails too.
    Screen expected = Background();
    for (int row = 0; row < 8; ++row) {
      const std::string glyphs = kSmallGlyphs[row];
      // A byte offset, not a column: the box glyphs take several bytes in UTF-8, while the
      // attribute rows are plain ASCII and can be indexed by column.
      size_t pos = 0;
      for (int column = 0; column < 15; ++column) {
        char32_t glyph;
        ASSERT_TRUE(NextUtf8(glyphs, &pos, &glyph));
        const char code = kSmallAttributes[row][column];
        // Skipped only after the glyph was decoded, so that pos stays in step with the column.
        if (code == '.') continue;
        Cell& cell = expected.At(10 + column, 4 + row);
        cell.ch = static_cast<uint8_t>(Cp437FromGlyph(glyph));
        cell.attr = c.attributes.at(code);
      }
    }
    ExpectSameScreen(screens_[0], expected, c.name);
    ExpectSameScreen(after_, Background(), c.name);
  }
}

TEST_F(DialogTest, EnterOrTheHotKeySelectsEscQuitsOtherKeysDoNotEnd) {
  struct Case {
    const char* script;
    DialogEnd end;
    size_t waits;
  };
  // A key that does not end the dialog costs one more wait. The long script has nine such keys
  // before Enter, hence 10; Ctrl+K is among them because it arrives as code 11, not as the letter.
  // "Char o" shows that only the marked letter of "O&k" counts, and its third wait gets the Esc
  // that follows the end of the script.
  const Case cases[] = {
      {"Enter", DialogEnd::kSelect, 1},
      {"Esc", DialogEnd::kQuit, 1},
      {"Char k", DialogEnd::kSelect, 1},
      {"Char K", DialogEnd::kSelect, 1},
      {"", DialogEnd::kQuit, 1},  // the script ran out
      {"Char x\nDown\nUp\nLeft\nTab\nF1\nCtrl+C\nSpace\nCtrl+K\nEnter", DialogEnd::kSelect, 10},
      {"PgDn\nHome\nEsc", DialogEnd::kQuit, 3},
      {"Char o\nDel", DialogEnd::kQuit, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(SmallDialog(), c.script), c.end) << c.script;
    ASSERT_EQ(screens_.size(), c.waits) << c.script;
    // Keys that are ignored must not alter the drawing either.
    for (const Screen& screen : screens_) ExpectSameScreen(screen, screens_[0], c.script);
    ExpectSameScreen(after_, Background(), c.script);
  }
}

// A window placed for a larger screen is moved onto this one, so that its text is read; one
// larger than the screen is cut at the right and the bottom.
TEST_F(DialogTest, AFrameOffTheScreenIsMovedOntoIt) {
  struct Case {
    const char* name;
    Rect inner;
    Rect shown;  // the inner area as drawn
  };
  // The frame lies one cell outside the inner area. Columns 71 to 80 give a frame from 70 to 81,
  // which moves by 80 - 81 = -1. For 0 to 81 the frame is -1 to 82: fitting the right edge would
  // push the left one further off, so the left edge wins and the shift is 1 - (-1) = 2.
  const Case cases[] = {
      {"frame left of column 1", {1, 5, 10, 8}, {2, 5, 11, 8}},
      {"frame right of column 80", {71, 5, 80, 8}, {70, 5, 79, 8}},
      {"frame above row 1", {10, 1, 20, 5}, {10, 2, 20, 6}},
      {"frame below row 25", {10, 20, 20, 25}, {10, 19, 20, 24}},
      {"wider than the screen", {0, 5, 81, 8}, {2, 5, 83, 8}},
      {"taller than the screen", {10, -3, 20, 30}, {10, 2, 20, 35}},
  };
  for (const Case& c : cases) {
    DialogLayout layout = SmallDialog();
    layout.inner = c.inner;
    EXPECT_EQ(Run(layout, "Enter\n"), DialogEnd::kSelect) << c.name;
    ASSERT_EQ(screens_.size(), 1u) << c.name;
    const Screen& shown = screens_[0];
    EXPECT_EQ(shown.At(c.shown.x1 - 1, c.shown.y1 - 1).ch, 0xD5) << c.name;  // top left corner
    EXPECT_EQ(shown.At(c.shown.x1 - 1, c.shown.y1).ch, 0xB3) << c.name;
    std::string line;
    // SmallDialog puts "Hello" at column 2, row 2, thus one cell right of and below the inner
    // corner, wherever the window was moved.
    for (int x = c.shown.x1 + 1; x <= c.shown.x1 + 5; ++x)
      line += static_cast<char>(shown.At(x, c.shown.y1 + 1).ch);
    EXPECT_EQ(line, "Hello") << c.name;
    // The right corner is visible only if the frame ends by column 80; otherwise the top border
    // runs through to the last column.
    if (c.shown.x2 + 1 <= 80) {
      EXPECT_EQ(shown.At(c.shown.x2 + 1, c.shown.y1 - 1).ch, 0xB8) << c.name;
    } else {
      EXPECT_EQ(shown.At(80, c.shown.y1 - 1).ch, 0xCD) << c.name << ": cut at the right";
    }
    ExpectSameScreen(after_, Background(), c.name);
  }
}

TEST_F(DialogTest, AnInnerAreaTurnedRoundIsNotShown) {
  DialogLayout layout = SmallDialog();
  // The left edge 20 lies beyond the right edge 10. RunDialog returns before it opens a window, so
  // no wait is recorded and Enter stays unplayed.
  layout.inner = {20, 5, 10, 8};
  EXPECT_EQ(Run(layout, "Enter\n"), DialogEnd::kError);
  EXPECT_TRUE(screens_.empty());
  ExpectSameScreen(after_, Background(), "turned round");
}

TEST_F(DialogTest, AShadowOffTheScreenIsClipped) {
  DialogLayout layout = SmallDialog();
  // The frame fills the screen exactly, columns 1 to 80 and rows 1 to 25, so the shadow would fall
  // on column 81 and row 26. The 90-character title must be cut to the 78 cells between the
  // corners.
  layout.inner = {2, 2, 79, 24};
  layout.title = std::string(90, 'x');
  ASSERT_EQ(Run(layout, "Enter\n"), DialogEnd::kSelect);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_EQ(RowGlyphs(screens_[0], 1), "╒" + std::string(78, 'x') + "╕");
  EXPECT_EQ(RowGlyphs(screens_[0], 25), "╘" + Repeat("═", 78) + "╛");
  ExpectSameScreen(after_, Background(), "full screen");
}

TEST(UnattendedDialogTest, WritesOneLineToStandardError) {
  struct Case {
    const char* name;
    DialogLayout layout;
    DialogEnd end;
    std::string line;
  };
  DialogLayout warning;
  warning.inner = {20, 8, 60, 14};
  warning.title = " Kelvo Warning ";
  warning.lines = {{2, 2, "To: Anna Berg  "}, {2, 3, " "}, {20, 4, "Message NOT encrypted!"}};
  DialogLayout hostile = warning;
  hostile.title = "\x1B]0;x\x07";
  // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
  // and the "c" of "ck" is one.
  hostile.lines = {{2, 2,
                    "zur\x81"
                    "ck \x1B[2J"}};
  DialogLayout tooWide = warning;
  tooWide.inner = {1, 8, 80, 14};
  // A path over two lines of the window, broken after a blank: one piece in the log.
  DialogLayout wrapped = warning;
  wrapped.lines = {{2, 2, "Message file"},
                   {2, 3, "/home/ann/my "},
                   {2, 4, "work/MAIL.PGP"},
                   {2, 5, "not found."}};
  wrapped.lines[2].continued = true;
  const Case cases[] = {
      {"a line that goes on", wrapped, DialogEnd::kQuit,
       "Kelvo Warning: Message file / /home/ann/my work/MAIL.PGP / not found.\n"},
      {"message", warning, DialogEnd::kQuit,
       "Kelvo Warning: To: Anna Berg /  / Message NOT encrypted!\n"},
      {"control bytes shown as glyphs", hostile, DialogEnd::kQuit, "←]0;x•: zurück ←[2J\n"},
      {"frame off the screen still logged", tooWide, DialogEnd::kQuit,
       "Kelvo Warning: To: Anna Berg /  / Message NOT encrypted!\n"},
  };
  for (const Case& c : cases) {
    UnattendedConsole console;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunDialog(console, c.layout), c.end) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
  }
}

}  // namespace
}  // namespace textui
