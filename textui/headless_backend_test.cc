/*
 * Tests the key script parser on text in memory, and the console on script and record files in a
 * temporary directory. The parser cases compare whole key lists and exact fault messages. The
 * console cases call WaitKey directly, without any window, then read back the record, its file
 * mode or the captured standard error. Since the record is opened at the first wait or beep, what
 * has been called so far decides whether the file exists.
 */
#include "textui/headless_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textui/screen_record.h"

namespace textui {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(KeyScriptTest, ReadsEveryKindOfLine) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<int> keys;
  };
  // Blanks matter only after "Char" and "Text". "Char" with two blanks is the prefix and then a
  // typed blank, and "Text ab c" keeps both blanks at its end. With "Enter" or "Up  1" the extra
  // blanks fall away. "Char #" types the sign, because only a "#" at the start of a line makes a
  // comment.
  const Case cases[] = {
      {"named keys",
       "Enter\nEsc\nTab\nBackTab\nBackspace\nSpace",
       {13, 27, 9, kKeyBackTab, 8, ' '}},
      {"cursor keys",
       "Up\nDown\nLeft\nRight\nPgUp\nPgDn\nHome\nEnd\nIns\nDel",
       {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd, kKeyIns,
        kKeyDel}},
      {"function keys", "F1\nF2\nF9\nF10", {kKeyF1, kKeyF2, kKeyF9, kKeyF10}},
      {"control keys", "Ctrl+A\nCtrl+C\nctrl+q\nCTRL+Z", {1, 3, 17, 26}},
      {"any case, blanks around", "  enter \t\n\tPGDN", {13, kKeyPgDn}},
      {"repeat count", "Down 3\nUp  1", {kKeyDown, kKeyDown, kKeyDown, kKeyUp}},
      {"one character", "Char x\nChar #\nChar  ", {'x', '#', ' '}},
      {"characters in a row", "Text ab c  ", {'a', 'b', ' ', 'c', ' ', ' '}},
      {"code page 437 characters", "Char ü\nText │▀", {0x81, 0xB3, 0xDF}},
      {"comments, blank lines, CR LF", "# a comment\n\n   \n  # another\r\nEnter\r\n", {13}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<int> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(c.script, &keys, &error)) << c.name << ": " << error;
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(KeyScriptTest, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::string script;
    std::string error;
  };
  const Case cases[] = {
      {"Entr", "line 1: unknown key \"Entr\""},
      {"Enter\n\nCtrl+1", "line 3: unknown key \"Ctrl+1\""},
      {"Down x", "line 1: bad repeat count \"x\""},
      {"Down 0", "line 1: bad repeat count \"0\""},
      {"Down 3 4", "line 1: bad repeat count \"3 4\""},
      {"Char ab", "line 1: \"Char\" takes exactly one character"},
      {"Char ", "line 1: \"Char\" takes exactly one character"},
      {"Text ", "line 1: \"Text\" without characters"},
      {"Text \xFF", "line 1: text is not UTF-8"},
      {"Text a€", "line 1: character not in code page 437"},
      {"Char \xE2\x90\x80", "line 1: character not in code page 437"},  // ␀ only shows NUL
  };
  for (const Case& c : cases) {
    // Starts with a key in it, so that the final check proves the list was cleared and not merely
    // left alone.
    std::vector<int> keys = {1};
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.script, &keys, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    EXPECT_TRUE(keys.empty()) << c.script;
  }
}

TEST(HeadlessConsoleTest, PlaysTheScriptThenEscAndRecordsEveryWait) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Two keys for four waits: the last two must both give Esc, which shows that an exhausted script
  // stays exhausted.
  WriteFile(dir.Path("keys"), "Char a\nF1\n");
  const std::string record = dir.Path("record");
  WriteFile(record, "beep 1 2\n");  // an earlier run's record is kept
  HeadlessConsole console(dir.Path("keys"), record, true);
  EXPECT_TRUE(console.colour());
  EXPECT_FALSE(console.unattended());
  EXPECT_EQ(console.screen().width(), 80);
  EXPECT_EQ(console.screen().height(), 25);

  console.screen().Put(1, 1, "one", 0x1E);
  EXPECT_EQ(console.WaitKey(), 'a');
  console.Beep(700, 100);
  // Written over "one" between two waits, so the record can hold both texts only if each wait
  // stores the screen of its own moment.
  console.screen().Put(1, 1, "two", 0x70);
  EXPECT_EQ(console.WaitKey(), kKeyF1);
  EXPECT_EQ(console.WaitKey(), kKeyEsc);
  EXPECT_EQ(console.WaitKey(), kKeyEsc);

  std::vector<RecordEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseRecord(ReadFile(record).value_or(""), &entries, &error)) << error;
  // One beep from the earlier run, one from this console and four screens, in the order they
  // happened.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].kind, RecordEntry::Kind::kBeep);
  EXPECT_EQ(entries[1].number, 1);
  // The fourth character checks that the cell after the text is still blank.
  EXPECT_EQ(RowText(entries[1].screen, 1).substr(0, 4), "one ");
  EXPECT_EQ(entries[1].screen.At(1, 1).attr, 0x1E);
  EXPECT_EQ(entries[2].kind, RecordEntry::Kind::kBeep);
  EXPECT_EQ(entries[2].hertz, 700);
  EXPECT_EQ(entries[2].milliseconds, 100);
  EXPECT_EQ(entries[3].number, 2);
  EXPECT_EQ(RowText(entries[3].screen, 1).substr(0, 4), "two ");
  EXPECT_EQ(entries[3].screen.At(1, 1).attr, 0x70);
  // The last entry is the fourth wait: beeps take no number, and the waits answered with Esc are
  // counted like the others.
  EXPECT_EQ(entries[5].number, 4);
}

TEST(HeadlessConsoleTest, CreatesAPrivateRecordOnFirstWrite) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir.Path("keys"), "Enter\n");
  const std::string record = dir.Path("record");
  HeadlessConsole console(dir.Path("keys"), record, false);
  EXPECT_FALSE(console.colour());
  struct stat info;
  // The console exists by now and has read its script, yet stat must still fail.
  EXPECT_NE(stat(record.c_str(), &info), 0) << "created before anything was recorded";
  console.WaitKey();
  ASSERT_EQ(stat(record.c_str(), &info), 0);
  // The mask leaves only the permission bits, dropping the file type that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(HeadlessConsoleTest, ReportsAFaultyScriptOnceAndPlaysNothing) {
  struct Case {
    const char* name;
    const char* script;  // null: no such file
    std::string report;
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.Path("keys");
  // A script fault names the line and says no key is played, though the Enter before it was valid;
  // a missing file gives the system's message instead.
  const Case cases[] = {
      {"unknown key", "Enter\nEntr\n",
       "textui: TEXTUI_SCRIPT " + path + " line 2: unknown key \"Entr\"; no key is played\n"},
      {"missing file", nullptr,
       "textui: cannot read TEXTUI_SCRIPT " + path + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Both cases share one path, so the script of the first must be gone before the second can
    // find no file.
    std::remove(path.c_str());
    if (c.script != nullptr) WriteFile(path, c.script);
    ::testing::internal::CaptureStderr();
    // The record's directory does not exist, so opening it fails at the first wait. The second
    // wait must add no further message.
    HeadlessConsole console(path, dir.Path("no/such/dir/record"), true);
    EXPECT_EQ(console.WaitKey(), kKeyEsc) << c.name;
    EXPECT_EQ(console.WaitKey(), kKeyEsc) << c.name;
    std::string report = ::testing::internal::GetCapturedStderr();
    // The order is fixed: the constructor reports the script, and only the first wait reports the
    // record.
    EXPECT_EQ(report, c.report + "textui: cannot open TEXTUI_RECORD " +
                          dir.Path("no/such/dir/record") + ": No such file or directory\n")
        << c.name;
  }
}

}  // namespace
}  // namespace textui
