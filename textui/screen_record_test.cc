/*
 * Checks the record format from three sides: the exact text written for a tiny screen and a beep,
 * a round trip through ParseRecord, and the message for each kind of malformed text. The first
 * test fixes the format by itself, which the round trip can't do, as a mistake shared by writer
 * and reader would cancel out there.
 */
#include "textui/screen_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textui {
namespace {

TEST(ScreenRecordTest, WritesTheDocumentedFormat) {
  Screen screen(3, 2);
  screen.Put(1, 1, "a\xB3\xDF", 0x1E);
  // Only the attribute changes here, so the third glyph stays while its hex pair becomes 08.
  screen.At(3, 1).attr = 0x08;
  // One character is put, so the other two cells keep a new Cell's blank and 0x07, hence "3F0707".
  screen.Put(1, 2, "\x81", 0x3F);
  EXPECT_EQ(FormatScreenRecord(7, screen),
            "screen 7 3 2\n"
            "a│▀\n"
            "ü  \n"
            "1E1E08\n"
            "3F0707\n");
  EXPECT_EQ(FormatBeepRecord(700, 100), "beep 700 100\n");
}

TEST(ScreenRecordTest, ReadsBackWhatItWrote) {
  Screen first(80, 25), second(80, 25);
  // The 2000 cells take in every byte as a character, LF and the other control codes included, and
  // every attribute, since i / 7 runs up to 285 and wraps past 255. The second screen has the
  // characters in reverse, so mixing up the two would show.
  for (int i = 0; i < 80 * 25; ++i) {
    first.At(i % 80 + 1, i / 80 + 1) = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 7)};
    second.At(i % 80 + 1, i / 80 + 1) = Cell{static_cast<uint8_t>(255 - i % 256), 0x1E};
  }
  std::string text =
      FormatScreenRecord(1, first) + FormatBeepRecord(700, 100) + FormatScreenRecord(2, second);
  std::vector<RecordEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseRecord(text, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, RecordEntry::Kind::kScreen);
  EXPECT_EQ(entries[0].number, 1);
  EXPECT_EQ(entries[1].kind, RecordEntry::Kind::kBeep);
  EXPECT_EQ(entries[1].hertz, 700);
  EXPECT_EQ(entries[1].milliseconds, 100);
  EXPECT_EQ(entries[2].number, 2);
  // The beep is entry 1, so the second screen is read from entry 2.
  const Screen* expected[] = {&first, &second};
  const RecordEntry* read[] = {&entries[0], &entries[2]};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(read[k]->screen.width(), 80);
    ASSERT_EQ(read[k]->screen.height(), 25);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        ASSERT_EQ(read[k]->screen.At(x, y), expected[k]->At(x, y)) << x << "," << y;
  }
  EXPECT_EQ(RowText(entries[0].screen, 1), RowText(first, 1));
}

TEST(ScreenRecordTest, RefusesTextOutsideTheFormat) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::string head = "screen 1 2 1\n";
  const Case cases[] = {
      {"unknown line", "hello\n",
       "line 1: expected \"screen N W H\" or \"beep HERTZ MILLISECONDS\""},
      {"beep without duration", "beep 700\n",
       "line 1: expected \"screen N W H\" or \"beep HERTZ MILLISECONDS\""},
      {"rows missing", head, "line 1: character row missing"},
      {"short row", head + "a\n0707\n", "line 2: character row too short"},
      {"long row", head + "abc\n0707\n", "line 2: character row too long"},
      {"glyph outside code page", head + "a€\n0707\n", "line 2: character outside code page 437"},
      {"attributes missing", head + "ab\n", "line 2: attribute row missing"},
      {"attributes short", head + "ab\n070\n", "line 3: attribute row of the wrong length"},
      {"attributes not hex", head + "ab\n07G7\n", "line 3: attribute not in hex"},
      {"size zero", "screen 1 0 1\n", "line 1: screen size out of range"},
  };
  for (const Case& c : cases) {
    std::vector<RecordEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseRecord(c.text, &entries, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace textui
