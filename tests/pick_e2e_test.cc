// The recipient pick on a real terminal: pick_probe in an 80 by 25 tmux pane.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"
#include "tests/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TmuxSession;

const std::string kProbe = KD_TEST_BIN_DIR "/pick_probe";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Row y of the probe's pattern (pick_probe.cc).
std::string PatternRow(int y) {
  std::string row = std::string("beneath ") + (y < 10 ? "0" : "") + std::to_string(y) + " ";
  while (row.size() < 80)
    row += static_cast<char>('a' + (row.size() + static_cast<size_t>(y)) % 26);
  return row;
}

// The probe in a pane of 80 by 25 with no locale in its environment. The shell then writes
// the probe's output and, when the terminal modes are those it had before, "modes same" into
// the file "done".
std::string ProbeCommand(const testsupport::TempDir& dir, const std::string& search) {
  const std::string done = dir / "done";
  const std::string out = done + ".part";
  return "modes=$(stty -g); env -i TERM=screen-256color '" + kProbe + "' '" + search + "' '" + out +
         "'; [ \"$modes\" = \"$(stty -g)\" ] && echo 'modes same' >> '" + out + "'; mv '" + out +
         "' '" + done + "'";
}

// The probe's findings and the shell's, once it has ended.
std::string Done(const testsupport::TempDir& dir) {
  std::string text;
  TmuxSession::WaitFor([&] { return testutil::ReadFileBytes(dir / "done", &text); });
  return text;
}

// A list row as the pane shows it: the frame's side, the (ASCII) user id filled to 41
// columns, the side and the shadow.
std::string ListRow(const std::string& userId) {
  return "│" + userId + std::string(41 - userId.size(), ' ') + "│█";
}

TEST(PickOnATerminal, OpensOnTheMatchScrollsSearchesAndPutsBackTheScreen) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  TmuxSession pane(dir, ProbeCommand(dir, "jo"));
  ASSERT_TRUE(pane.started());

  // "Jo Nordin" is entry 19 of 30: on the top row, with the entries after it.
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Shows("Zed Zetterlund"); }))
      << "no pick window; the pane shows:\n"
      << pane.Screen();
  std::vector<std::string> rows = pane.Rows({"-N"});
  EXPECT_EQ(rows[5].substr(18), "╒" + Repeat("═", 15) + " Match: jo " + Repeat("═", 15) + "╕" +
                                    PatternRow(5).substr(61));
  EXPECT_EQ(rows[6].substr(0, 18), PatternRow(6).substr(0, 18));
  EXPECT_EQ(rows[6].substr(18), ListRow("Ines Falk <16@x.se>") + PatternRow(6).substr(62));
  EXPECT_EQ(rows[9].substr(18), ListRow("Jo Nordin <19@x.se>") + PatternRow(9).substr(62));
  // Entries above: the first mark; none below.
  EXPECT_NE(rows[21].find("═↑ ╛█"), std::string::npos) << rows[21];

  pane.Keys({"Up", "Up", "Up", "Up"});
  ASSERT_TRUE(pane.WaitFor([&] {
    return pane.Rows({"-N"})[6].find("Helena Ros") != std::string::npos;
  })) << pane.Screen();
  EXPECT_NE(pane.Rows({"-N"})[21].find("═↑↓╛█"), std::string::npos);

  // j: Jan; o: Jo Nordin; h: Johan Ek.
  pane.Keys({"j", "o", "h", "Enter"});
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Rows({"-N"})[1].rfind("picked 21", 0) == 0; }))
      << pane.Screen();
  rows = pane.Rows({"-N"});
  for (int y = 2; y <= 25; ++y)
    EXPECT_EQ(rows[static_cast<size_t>(y)], PatternRow(y)) << "row " << y;
  pane.Keys({"Enter"});
  EXPECT_EQ(
      Done(dir),
      "result 21\nuser id Johan Ek <21@x.se>\nbeneath intact\nclosed modes same\nmodes same\n");
}

TEST(PickOnATerminal, EscChoosesNone) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  TmuxSession pane(dir, ProbeCommand(dir, "zz"));
  ASSERT_TRUE(pane.started());
  // After every entry: entry 1 highlighted, on the top row.
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Shows("Anna Berg <1@x.se>"); })) << pane.Screen();
  EXPECT_NE(pane.Rows({"-N"})[21].find("═ ↓╛█"), std::string::npos);
  pane.Keys({"Down", "Escape"});
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Rows({"-N"})[1].rfind("picked 0", 0) == 0; }));
  pane.Keys({"Enter"});
  EXPECT_EQ(Done(dir), "result 0\nuser id \nbeneath intact\nclosed modes same\nmodes same\n");
}

}  // namespace
