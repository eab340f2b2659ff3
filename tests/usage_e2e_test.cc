// Both programs started without a parameter show their usage window, end with exit code 0
// and touch no file.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"
#include "textui/screen.h"

namespace {

struct UsageCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* key;
  // The window as the user sees it.
  textui::Rect inner;
  std::string title;
  std::vector<std::string> lines;
  std::vector<int> lineColumns;  // screen columns
};

const std::vector<std::string> kKelvoLines = {
    "Kelvo 1.0c",
    "Scans Tarno outgoing mail files for messages to encrypt with PGP.",
    "These message are extracted and handed to PGP for encryption.",
    "The encrypted messages are then inserted in the outgoing mail file",
    "and replace the plain-text message. The header block remains intact.",
    "Optional control PGP strings may be defined in the file KELVO.CFG.",
};
const std::vector<std::string> kDravoLines = {
    "Dravo 1.0a",
    "Purpose is to activate PGP with proper parameters to decode one",
    "or more messages written to a temporary directory by an Tarno macro",
    "and to display the message(s) with LIST.COM. Optional control PGP",
    "strings may be defined in the file KELVO.CFG, shared with Kelvo.",
};

// Kelvo's window: inner columns 4 to 74, rows 7 to 16; line 1 centred (inner column 31),
// the rest from inner column 2. Dravo's: the longest line has 67 characters, so columns 5 to
// 74 and rows 8 to 16, every line from inner column 2.
const UsageCase kCases[] = {
    {"kelvo, Enter", "kelvo", {}, "Enter", {4, 7, 74, 16}, " Kelvo Information ", kKelvoLines,
     {34, 5, 5, 5, 5, 5}},
    {"kelvo, Esc, blank words only", "kelvo", {" ", "\t"}, "Esc", {4, 7, 74, 16},
     " Kelvo Information ", kKelvoLines, {34, 5, 5, 5, 5, 5}},
    {"dravo, Enter", "dravo", {}, "Enter", {5, 8, 74, 16}, " Dravo Information ", kDravoLines,
     {6, 6, 6, 6, 6}},
    {"dravo, Esc", "dravo", {}, "Esc", {5, 8, 74, 16}, " Dravo Information ", kDravoLines,
     {6, 6, 6, 6, 6}},
    // Asking for help is the same as asking nothing: no pass, and MAIL.PGP stays.
    {"kelvo --help", "kelvo", {"--help"}, "Enter", {4, 7, 74, 16}, " Kelvo Information ",
     kKelvoLines, {34, 5, 5, 5, 5, 5}},
    {"kelvo /?", "kelvo", {"/?"}, "Enter", {4, 7, 74, 16}, " Kelvo Information ", kKelvoLines,
     {34, 5, 5, 5, 5, 5}},
    {"dravo --help", "dravo", {"--help"}, "Enter", {5, 8, 74, 16}, " Dravo Information ",
     kDravoLines, {6, 6, 6, 6, 6}},
    {"dravo -h", "dravo", {"-h"}, "Esc", {5, 8, 74, 16}, " Dravo Information ", kDravoLines,
     {6, 6, 6, 6, 6}},
};

void ExpectUsageWindow(const UsageCase& c, const textui::Screen& screen) {
  const textui::Rect& in = c.inner;
  const int left = in.x1 - 1, right = in.x2 + 1, top = in.y1 - 1, bottom = in.y2 + 1;

  // Frame, cyan on blue.
  EXPECT_EQ(screen.At(left, top).ch, 0xD5) << c.name;
  EXPECT_EQ(screen.At(right, top).ch, 0xB8) << c.name;
  EXPECT_EQ(screen.At(left, bottom).ch, 0xD4) << c.name;
  EXPECT_EQ(screen.At(right, bottom).ch, 0xBE) << c.name;
  for (int x = left; x <= right; ++x) {
    EXPECT_EQ(screen.At(x, bottom).attr, 0x13) << c.name << " column " << x;
    if (x > left && x < right) {
      EXPECT_EQ(screen.At(x, bottom).ch, 0xCD) << c.name << " column " << x;
    }
  }
  for (int y = in.y1; y <= in.y2; ++y) {
    EXPECT_EQ(screen.At(left, y).ch, 0xB3) << c.name << " row " << y;
    EXPECT_EQ(screen.At(right, y).ch, 0xB3) << c.name << " row " << y;
    EXPECT_EQ(screen.At(left, y).attr, 0x13) << c.name << " row " << y;
  }
  // Nothing outside the window and its shadow.
  EXPECT_EQ(screen.At(left - 1, 12).ch, ' ') << c.name;
  EXPECT_EQ(screen.At(40, top - 1).ch, ' ') << c.name;

  // The title centred in the top frame line, bright white on cyan.
  const std::string topLine = testutil::ScreenText(screen, left, top, right - left + 1);
  const size_t at = topLine.find(c.title);
  ASSERT_NE(at, std::string::npos) << c.name << ": " << topLine;
  const int before = static_cast<int>(at);
  const int after = static_cast<int>(topLine.size() - at - c.title.size());
  EXPECT_LE(std::abs(before - after), 1) << c.name << ": " << topLine;
  for (size_t i = 0; i < c.title.size(); ++i) {
    EXPECT_EQ(screen.At(left + before + static_cast<int>(i), top).attr, 0x3F) << c.name;
  }

  // The lines, yellow on blue, each at its column; blanks around them.
  for (size_t k = 0; k < c.lines.size(); ++k) {
    const int row = in.y1 + 1 + static_cast<int>(k);
    const std::string& text = c.lines[k];
    const int column = c.lineColumns[k];
    EXPECT_EQ(testutil::ScreenText(screen, column, row, static_cast<int>(text.size())), text)
        << c.name << " line " << k + 1;
    EXPECT_EQ(screen.At(column - 1, row).ch, ' ') << c.name << " line " << k + 1;
    for (int x = in.x1; x <= in.x2; ++x) {
      EXPECT_EQ(screen.At(x, row).attr, 0x1E) << c.name << " line " << k + 1 << " column " << x;
    }
  }
  EXPECT_EQ(testutil::ScreenText(screen, in.x1, in.y1, in.width()), std::string(in.width(), ' '))
      << c.name;

  // The Ok button in inner row n + 3.
  const int buttonRow = in.y1 + static_cast<int>(c.lines.size()) + 2;
  EXPECT_NE(testutil::ScreenText(screen, in.x1, buttonRow, in.width()).find("Ok"),
            std::string::npos)
      << c.name;

  // The shadow along the right and bottom edges.
  EXPECT_EQ(screen.At(right + 1, in.y1).ch, 0xDB) << c.name;
  EXPECT_EQ(screen.At(right + 1, in.y1).attr, 0x08) << c.name;
  EXPECT_EQ(screen.At(40, bottom + 1).ch, 0xDF) << c.name;
}

TEST(UsageWindow, BothProgramsShowItAndTouchNoFile) {
  for (const UsageCase& c : kCases) {
    testutil::TempDir root;
    ASSERT_TRUE(root.ok());
    const std::string bin = root.Path("bin"), cwd = root.Path("cwd"), temp = root.Path("temp");
    ASSERT_TRUE(testutil::InstallPrograms(bin)) << c.name;
    ASSERT_TRUE(testutil::WriteFile(bin + "/KELVO.CFG", "TEMP=" + temp + "\r\n"));
    ASSERT_TRUE(std::filesystem::create_directory(cwd));
    ASSERT_TRUE(std::filesystem::create_directory(temp));
    ASSERT_TRUE(testutil::WriteFile(temp + "/MAIL.PGP", "-----BEGIN PGP MESSAGE-----\r\n"));
    const std::string script = root.Path("keys"), record = root.Path("record");
    ASSERT_TRUE(testutil::WriteFile(script, std::string(c.key) + "\n"));
    const auto before = testutil::SnapshotTree(root.path());

    testutil::RunResult run =
        testutil::RunProcess(bin + "/" + c.program, c.args,
                             {"TEXTUI_SCRIPT=" + script, "TEXTUI_RECORD=" + record, "TEMP=" + temp,
                              "PATH=" + bin + ":/usr/bin:/bin"},
                             {.cwd = cwd});
    ASSERT_TRUE(run.started) << c.name << ": " << run.err;
    EXPECT_FALSE(run.timedOut) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, "") << c.name;

    std::vector<textui::Screen> screens;
    std::string error;
    ASSERT_TRUE(testutil::ReadRecordedScreens(record, &screens, &error)) << c.name << ": " << error;
    ASSERT_EQ(screens.size(), 1u) << c.name;
    ExpectUsageWindow(c, screens[0]);

    // Only the record is new; nothing else below the test's directory was made or changed.
    auto after = testutil::SnapshotTree(root.path());
    EXPECT_EQ(after.erase("record"), 1u) << c.name;
    EXPECT_EQ(after, before) << c.name;
  }
}

// Nobody watching (no terminal, no key script): the window closes at once, and its text
// reaches standard error so that a log shows what happened.
TEST(UsageWindow, UnattendedGoesToStandardError) {
  struct Case {
    const char* program;
    const std::vector<std::string>* lines;
    const char* title;
  };
  const Case cases[] = {{"kelvo", &kKelvoLines, "Kelvo Information"},
                        {"dravo", &kDravoLines, "Dravo Information"}};
  for (const Case& c : cases) {
    testutil::TempDir root;
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(testutil::InstallPrograms(root.path(), {c.program}));
    const auto before = testutil::SnapshotTree(root.path());
    testutil::RunResult run =
        testutil::RunProcess(root.Path(c.program), {}, {}, {.cwd = root.path()});
    ASSERT_TRUE(run.started) << c.program;
    EXPECT_EQ(run.exitCode, 0) << c.program;
    std::string expected = std::string(c.title) + ": ";
    for (size_t k = 0; k < c.lines->size(); ++k) {
      expected += (k > 0 ? " / " : "") + (*c.lines)[k];
    }
    EXPECT_EQ(run.err, expected + "\n") << c.program;
    EXPECT_EQ(run.out, "") << c.program;
    EXPECT_EQ(testutil::SnapshotTree(root.path()), before) << c.program;
  }
}

}  // namespace
