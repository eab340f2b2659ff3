/*
 * Checks that a ChildScreen turns a starting screen and a child's output into the right cells,
 * attributes and cursor position. Most tests go through one helper, which builds the terminal from
 * a start screen, writes the output, and copies the result onto a fresh screen to compare. The
 * resize test drives the object itself, because it has to act between construction and writing.
 */
#include "textui/child_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/screen_record.h"

namespace textui {
namespace {

// A screen with every code page 437 byte and every attribute on it.
Screen EveryCellKind() {
  Screen screen(80, 25);
  for (int i = 0; i < 256; ++i) {
    screen.At(i % 80 + 1, i / 80 + 1) = Cell{static_cast<uint8_t>(i), 0x07};
    // Characters fill rows 1 to 4 and attributes rows 6 to 9, so the two sets never overlap: i =
    // 255 lands in column 16 of rows 4 and 9.
    screen.At(i % 80 + 1, i / 80 + 6) = Cell{'A', static_cast<uint8_t>(i)};
  }
  // The bottom right cell is filled because a terminal that wrapped at once after it would scroll
  // the whole painted screen up.
  screen.At(80, 25) = Cell{0xDB, 0x1E};
  return screen;
}

Screen AfterOutput(const Screen& start, ScreenPosition cursor, const std::string& output,
                   ScreenPosition* end = nullptr) {
  ChildScreen child(start, cursor, start.height(), start.width());
  child.Write(output.data(), output.size());
  Screen shown(start.width(), start.height());
  child.CopyTo(&shown);
  if (end != nullptr) *end = child.cursor();
  return shown;
}

TEST(ChildScreenTest, ShowsTheScreenItStartsWithCellForCell) {
  const Screen start = EveryCellKind();
  EXPECT_EQ(FormatScreenRecord(1, AfterOutput(start, {1, 1}, "")), FormatScreenRecord(1, start));
}

TEST(ChildScreenTest, OutputGoesFromTheCursorAndScrollsTheScreenUp) {
  Screen start(80, 25);
  start.Put(1, 1, "top line", 0x07);
  start.Put(30, 10, "window rest", 0x1E);
  ScreenPosition end;
  // "first" goes on row 24 and "second" on row 25; the second line feed then scrolls, which moves
  // the window text from row 10 to row 9.
  Screen shown = AfterOutput(start, {1, 24}, "first\r\nsecond\r\nthird", &end);
  // Two lines pushed the screen up by one.
  EXPECT_EQ(RowText(shown, 1).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(RowText(shown, 9).substr(29, 11), "window rest");
  EXPECT_EQ(shown.At(30, 9).attr, 0x1E);
  EXPECT_EQ(RowText(shown, 23).substr(0, 6), "first ");
  EXPECT_EQ(RowText(shown, 24).substr(0, 7), "second ");
  EXPECT_EQ(RowText(shown, 25).substr(0, 6), "third ");
  EXPECT_EQ(shown.At(1, 25).attr, 0x07);
  EXPECT_EQ(end, (ScreenPosition{6, 25}));
}

// Colours beyond the sixteen go to the nearest palette entry: 196 is RGB 255,0,0, closer to
// 170,0,0 than to 255,85,85, hence plain red 0x04.
TEST(ChildScreenTest, ColoursBecomePcAttributes) {
  struct Case {
    const char* name;
    std::string sgr;
    uint8_t attr;
  } const cases[] = {
      {"default", "", 0x07},
      {"red", "\x1b[31m", 0x04},
      {"bold red", "\x1b[1;31m", 0x0C},
      {"bright cyan on blue", "\x1b[96;44m", 0x1B},
      {"bright background", "\x1b[30;107m", 0xF0},
      {"reverse", "\x1b[7m", 0x70},
      {"bold default", "\x1b[1m", 0x0F},
      {"256 colours: pure red", "\x1b[38;5;196m", 0x04},
      {"256 colours: white", "\x1b[38;5;231m", 0x0F},
      {"rgb: dark blue", "\x1b[38;2;0;0;160m", 0x01},
  };
  for (const Case& c : cases) {
    Screen shown = AfterOutput(Screen(80, 25), {1, 1}, c.sgr + "X\x1b[0mY");
    EXPECT_EQ(shown.At(1, 1).ch, 'X') << c.name;
    EXPECT_EQ(shown.At(1, 1).attr, c.attr) << c.name;
    // The reset before Y must bring back the default 0x07, whatever the case had set.
    EXPECT_EQ(shown.At(2, 1).attr, 0x07) << c.name;
  }
}

TEST(ChildScreenTest, CharactersOutsideCodePage437BecomeQuestionMarks) {
  Screen shown = AfterOutput(Screen(80, 25), {1, 1}, "\xc3\xa9\xe2\x82\xac\xe2\x94\x82");
  EXPECT_EQ(RowText(shown, 1).substr(0, 3), "\x82?\xB3");  // é, €, │
}

TEST(ChildScreenTest, AFullScreenChildLeavesTheScreenAsItWas) {
  Screen start(80, 25);
  start.Put(1, 3, "pgp said this", 0x07);
  ScreenPosition end;
  Screen shown =
      AfterOutput(start, {1, 4}, "\x1b[?1049h\x1b[H\x1b[2Jpager page\x1b[25;1H:\x1b[?1049l", &end);
  EXPECT_EQ(FormatScreenRecord(1, shown), FormatScreenRecord(1, start));
  EXPECT_EQ(end, (ScreenPosition{1, 4}));
}

TEST(ChildScreenTest, FollowsAResize) {
  Screen start(80, 25);
  ChildScreen child(start, {1, 1}, 25, 80);
  child.Resize(10, 40);
  // The terminal's width now ends the line.
  const std::string text = "\x1b[H" + std::string(45, 'x');
  child.Write(text.data(), text.size());
  Screen shown(80, 25);
  child.CopyTo(&shown);
  // Column 41 stays blank because CopyTo writes just the 40 columns the terminal now has.
  EXPECT_EQ(RowText(shown, 1).substr(0, 41), std::string(40, 'x') + " ");
  EXPECT_EQ(RowText(shown, 2).substr(0, 6), "xxxxx ");
}

}  // namespace
}  // namespace textui
