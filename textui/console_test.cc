// The console as a program meets it: the probe program opens the process's console with a key
// script, with no terminal, and on a real terminal under tmux.
#include "textui/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_session.h"
#include "textui/cp437.h"
#include "textui/headless_backend.h"
#include "textui/screen_record.h"

namespace textui {
namespace {

using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TmuxSession;
using testsupport::WriteFile;

const std::string kProbe = KD_TEST_BIN_DIR "/textui_tmux_probe";

// Runs the probe in `mode` with the environment of this process without the TEXTUI_ variables
// and TMUX, plus `extraEnv` ("NAME=value").
RunResult RunProbe(const std::string& mode, const std::vector<std::string>& extraEnv) {
  // An inherited TEXTUI_SCRIPT would make the probe headless even in the test that expects the
  // unattended console.
  std::vector<std::string> env = testsupport::EnvironmentWithout({"TEXTUI_", "TMUX"});
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return testsupport::RunProcess(kProbe, {mode}, env);
}

// One child's run as the platform layer reports it to the console.
platform::ChildTerminalMode RunChildOn(Console& console, const std::string& output) {
  int rows = 0, columns = 0;
  platform::ChildTerminalMode mode = console.BeginChild(&rows, &columns);
  // BeginChild leaves both numbers at 0 for a shared child, so only the other modes have a size to
  // check.
  if (mode != platform::ChildTerminalMode::kShared) {
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 80);
  }
  console.ChildOutput(output.data(), output.size());
  console.EndChild();
  return mode;
}

TEST(ConsoleTest, HeadlessChildrenWriteOnTheScreenOneAfterTheOther) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // An empty script is enough, because this test never waits for a key.
  WriteFile(dir.Path("keys"), "");
  HeadlessConsole console(dir.Path("keys"), "", true);
  console.screen().Put(70, 1, "kept", 0x1E);
  // The line break leads to row 2, so "sec" fills columns 1 to 3 and the next child's "ond" has to
  // begin at column 4 to make "second".
  EXPECT_EQ(RunChildOn(console, "first\r\nsec"), platform::ChildTerminalMode::kCaptured);
  // The next child goes on where the last one stopped.
  RunChildOn(console, "ond\r\n\x1b[31mred\x1b[0m");
  // The 5 letters of "first" and 64 blanks fill columns 1 to 69, so "kept" must still stand at
  // column 70; 7 more blanks complete the 80 columns.
  EXPECT_EQ(RowText(console.screen(), 1), "first" + std::string(64, ' ') + "kept       ");
  EXPECT_EQ(console.screen().At(70, 1).attr, 0x1E);
  EXPECT_EQ(RowText(console.screen(), 2).substr(0, 7), "second ");
  EXPECT_EQ(RowText(console.screen(), 3).substr(0, 4), "red ");
  // The escape sequence's red is terminal colour 1, but a PC attribute counts red as 4, hence 0x04
  // on black.
  EXPECT_EQ(console.screen().At(1, 3).attr, 0x04);
}

TEST(ConsoleTest, UnattendedChildrenLeaveTheScreenAlone) {
  UnattendedConsole console;
  // In shared mode BeginChild creates no ChildScreen, so ChildOutput drops the text and EndChild
  // has nothing to copy.
  EXPECT_EQ(RunChildOn(console, "text"), platform::ChildTerminalMode::kShared);
  EXPECT_EQ(RowText(console.screen(), 1), std::string(80, ' '));
}

// The probe's window: inner area columns 31 to 50, rows 10 to 14.
const char* const kProbeRows[] = {
    // columns 30 to 52, rows 9 to 16
    "╒══════ Probe ═══════╕ ",  //
    "│                    │█",  //
    "│ Box │ ═ █ ü        │█",  //
    "│                    │█",  //
    "│         Ok         │█",  //
    "│                    │█",  //
    "╘════════════════════╛█",  //
    " ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
};

TEST(ConsoleTest, AKeyScriptChoosesTheHeadlessConsole) {
  struct Case {
    const char* mono;
    uint8_t titleAttr, innerAttr;
  };
  // Only the exact value "1" selects the monochrome attributes; "0" and an unset variable (the
  // null entry) must both give the coloured ones.
  const Case cases[] = {{"1", 0x70, 0x07}, {"0", 0x3F, 0x1E}, {nullptr, 0x3F, 0x1E}};
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir.Path("keys"), "Down\nEnter\n");
    std::vector<std::string> env = {"TEXTUI_SCRIPT=" + dir.Path("keys"),
                                    "TEXTUI_RECORD=" + dir.Path("record")};
    if (c.mono != nullptr) env.push_back(std::string("TEXTUI_MONO=") + c.mono);
    RunResult probe = RunProbe("dialog", env);
    const std::string name = c.mono != nullptr ? c.mono : "unset";
    EXPECT_EQ(probe.exitCode, 0) << name;
    EXPECT_EQ(probe.out,
              "console headless\nresult select\nreleased modes same\nclosed modes same\n")
        << name;
    EXPECT_EQ(probe.err, "") << name;
    std::vector<RecordEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseRecord(ReadFile(dir.Path("record")).value_or(""), &entries, &error)) << error;
    // The record holds one screen for each wait, here one for Down and one for Enter; the first
    // shows the window before any key was handled.
    ASSERT_EQ(entries.size(), 2u) << name;
    const Screen& screen = entries[0].screen;
    // Offset 29 is column 30, and 23 characters reach column 52. The cut comes before the
    // conversion to UTF-8, while one byte is still one column.
    for (int row = 0; row < 8; ++row)
      EXPECT_EQ(Cp437ToUtf8(RowText(screen, 9 + row).substr(29, 23)), kProbeRows[row])
          << name << ", row " << 9 + row;
    // Column 38 of row 9 is the P of "Probe" in the title; column 32 of row 11, checked next, is
    // the B of "Box" inside the window.
    EXPECT_EQ(screen.At(38, 9).attr, c.titleAttr) << name;
    EXPECT_EQ(screen.At(32, 11).attr, c.innerAttr) << name;
  }
}

TEST(ConsoleTest, WithoutTerminalOrScriptEveryWindowEndsAtOnceAndIsLogged) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // TERM is set here, so it is the isatty check in ChooseConsole that rules the terminal out, not
  // a missing TERM.
  RunResult probe = RunProbe("dialog", {"TERM=xterm"});
  EXPECT_EQ(probe.exitCode, 1);
  EXPECT_EQ(probe.out, "console unattended\nresult quit\nreleased modes same\nclosed modes same\n");
  EXPECT_EQ(probe.err, "Probe: Box │ ═ █ ü\n");
}

// The probe in `mode` in a detached 80 by 25 pane, with TERM set and no locale in its
// environment. The shell then shows "exit N" and, when the terminal modes are those it had
// before, "modes same".
std::string ProbeCommand(const std::string& mode) {
  // Without the locale variables OpenCursesConsole must fall back to C.UTF-8 to draw the glyphs.
  // The exit code is printed directly after the probe, because the stty comparison would replace
  // $?.
  return "modes=$(stty -g); env -u LC_ALL -u LC_CTYPE -u LANG TERM=screen-256color '" + kProbe +
         "' " + mode + "; echo \"exit $?\"; [ \"$modes\" = \"$(stty -g)\" ] && echo 'modes same'";
}

// The pane's rows, each as its glyphs, padded with blanks to 80.
std::vector<std::u32string> GlyphRows(const TmuxSession& session) {
  std::string text = session.Screen({"-N"});
  std::vector<std::u32string> rows;
  std::u32string row;
  size_t pos = 0;
  char32_t c;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      ++pos;
      // Full-width rows let Row cut at any column and HasLine compare whole rows.
      row.resize(80, U' ');
      rows.push_back(row);
      row.clear();
    } else if (NextUtf8(text, &pos, &c)) {
      row.push_back(c);
    } else {
      // NextUtf8 leaves pos where it is on a malformed sequence, so without this step the loop
      // would never end.
      ++pos;
    }
  }
  // Row indexes up to row 25, which must exist even while the pane's text is still short or empty.
  rows.resize(25, std::u32string(80, U' '));
  return rows;
}

// `length` glyphs of row `y` from column `x` (1-based), as UTF-8.
std::string Row(const TmuxSession& session, int y, int x, int length) {
  std::string out;
  // Cutting the decoded row counts glyphs, not bytes: "╒" is one column but three bytes in UTF-8.
  // The substring is a copy that the loop keeps alive after the vector from GlyphRows is gone.
  for (char32_t c : GlyphRows(session)[static_cast<size_t>(y - 1)].substr(
           static_cast<size_t>(x - 1), static_cast<size_t>(length)))
    AppendUtf8(c, &out);
  return out;
}

// The whole row must match, so "modes same" is not satisfied by "released modes same", nor "exit
// 1" by "exit 143".
bool HasLine(const std::vector<std::u32string>& rows, const std::string& line) {
  std::u32string wanted;
  size_t pos = 0;
  char32_t c;
  while (NextUtf8(line, &pos, &c)) wanted.push_back(c);
  wanted.resize(80, U' ');
  for (const std::u32string& row : rows)
    if (row == wanted) return true;
  return false;
}

TEST(ConsoleTest, OnARealTerminalDrawsTheWindowAndGivesTheTerminalBack) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  TmuxSession session(dir, ProbeCommand("dialog"));
  ASSERT_TRUE(session.started());

  ASSERT_TRUE(TmuxSession::WaitFor([&] { return Row(session, 9, 30, 1) == "╒"; }))
      << "no window appeared; the pane shows:\n"
      << session.Screen();
  for (int row = 0; row < 8; ++row)
    EXPECT_EQ(Row(session, 9 + row, 30, 23), kProbeRows[row]) << "row " << 9 + row;
  // The window's inner attribute 0x1E has PC background 1, which becomes ANSI blue 4 (sequence
  // 44), and foreground 14, which becomes yellow 3 plus 8 for bright (sequence 93). With fewer
  // than 16 colours bold would stand in for the bright yellow.
  std::string coloured = session.Screen({"-e"});
  EXPECT_NE(coloured.find("\x1b[44m"), std::string::npos) << "no blue background";
  EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos) << "no bright yellow text";

  // Raw keys: Ctrl+C is a key the window ignores, not an interrupt.
  session.Keys({"C-c", "x", "Down"});
  // These keys should change nothing that could be waited for, so a fixed pause gives a wrongly
  // taken interrupt time to end the probe.
  usleep(300 * 1000);
  // A shell reports death by a signal as 128 plus its number, so an interrupt (2) would show as
  // 130.
  EXPECT_FALSE(HasLine(GlyphRows(session), "exit 130"));
  // The button still in its place shows that the window is open after the ignored keys.
  EXPECT_EQ(Row(session, 13, 39, 4), " Ok ");

  session.Keys({"Enter"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return Row(session, 1, 1, 5) == "conso"; }));
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return HasLine(GlyphRows(session), "exit 0"); }))
      << session.Screen();
  // Whole lines from column 1: the output modes (a newline starts a new line) are back.
  std::vector<std::u32string> rows = GlyphRows(session);
  EXPECT_TRUE(HasLine(rows, "console terminal"));
  EXPECT_TRUE(HasLine(rows, "result select"));
  EXPECT_TRUE(HasLine(rows, "released modes same"));
  EXPECT_TRUE(HasLine(rows, "closed modes same"));
  EXPECT_TRUE(HasLine(rows, "modes same"));
}

TEST(ConsoleTest, OnARealTerminalFatalEndsGiveTheTerminalBack) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* mode;
    std::vector<std::string> lines;
  };
  // 143 is 128 plus 15, the termination signal. Each case lists its lines in the order they are
  // printed.
  const Case cases[] = {
      {"signal", {"exit 143", "modes same"}},
      {"strict", {"Runtime error 101", "exit 101", "modes same"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    TmuxSession session(dir, ProbeCommand(c.mode));
    ASSERT_TRUE(session.started()) << c.mode;
    // The key that sets off the fatal end is sent only once the probe has announced that it is
    // running.
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return Row(session, 1, 1, 5) == "ready"; })) << c.mode;
    session.Keys({"Enter"});
    // The last line is printed after the others, so once it shows, the rest can be checked without
    // more waiting.
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return HasLine(GlyphRows(session), c.lines.back()); }))
        << c.mode << ":\n"
        << session.Screen();
    std::vector<std::u32string> rows = GlyphRows(session);
    for (const std::string& line : c.lines)
      EXPECT_TRUE(HasLine(rows, line)) << c.mode << ": " << line;
  }
}

TEST(ConsoleTest, OnARealTerminalKeysArriveAsTheirCodes) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  TmuxSession session(dir, ProbeCommand("keys"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return Row(session, 1, 1, 5) == "ready"; }));

  // Raw mode lets C-c, C-q, C-s and C-z through as 3, 17, 19 and 26 instead of acting as
  // interrupt, flow control or suspend. Backspace, which most terminals send as 127, is reported
  // as 8, and Enter stays 13 because nonl() stops its translation to a newline.
  session.Keys({"Up",  "Down", "Left", "Right", "PPage", "NPage",  "Home",
                "End", "IC",   "DC",   "F1",    "F10",   "BTab",   "Tab",
                "C-a", "C-c",  "C-q",  "C-s",   "C-z",   "BSpace", "Enter"});
  // The two UTF-8 bytes arrive as one character, which code page 437 holds as byte 0x81, so a
  // single 129 is expected.
  session.Keys({"-l", "ü"});
  usleep(200 * 1000);
  // Esc ends the probe and is not in the list it prints.
  session.Keys({"Escape"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return HasLine(GlyphRows(session), "exit 0"); }))
      << session.Screen();
  // This line is exactly 80 characters: 5 for "keys ", 52 for the thirteen codes from 256 to 276,
  // and 23 for the rest. A further key would fall beyond the column where HasLine cuts the wanted
  // text, and so go unchecked.
  EXPECT_TRUE(HasLine(GlyphRows(session),
                      "keys 256 257 258 259 260 261 262 263 264 265 266 275 276 9 1 3 17 19 26 8 "
                      "13 129"))
      << session.Screen();
}

}  // namespace
}  // namespace textui
