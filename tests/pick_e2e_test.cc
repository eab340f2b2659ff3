// The recipient pick on a real terminal: pick_probe in an 80 by 25 tmux pane.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kProbe = KD_TEST_BIN_DIR "/pick_probe";
constexpr char kTmux[] = "/usr/bin/tmux";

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

// A tmux server of the test's own, on a socket in the test's directory, running the probe in
// a detached 80 by 25 pane with no locale in its environment. The shell then writes the
// probe's output and, when the terminal modes are those it had before, "modes same" into the
// file "done".
class PickPane {
 public:
  PickPane(const testutil::TempDir& dir, const std::string& search)
      : dir_(dir), socket_(dir / "tmux.socket") {
    const std::string done = dir / "done";
    const std::string out = done + ".part";
    const std::string command = "modes=$(stty -g); env -i TERM=screen-256color '" + kProbe + "' '" +
                                search + "' '" + out +
                                "'; [ \"$modes\" = \"$(stty -g)\" ] && echo 'modes same' >> '" +
                                out + "'; mv '" + out + "' '" + done + "'; exec sleep 60";
    started_ =
        Command({"new-session", "-d", "-s", "t", "-x", "80", "-y", "25", command}).exitCode == 0;
  }
  ~PickPane() { Command({"kill-server"}); }

  bool started() const { return started_; }

  testutil::RunResult Command(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-f", "/dev/null", "-S", socket_});
    return testutil::RunInstalled(kTmux, args, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}, "/");
  }
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "t"});
    Command(keys);
  }

  // The pane's rows as UTF-8 text, rows 1 to 25.
  std::vector<std::string> Rows() {
    std::string text = Command({"capture-pane", "-p", "-N", "-t", "t"}).out;
    std::vector<std::string> rows = {"", ""};  // rows[0] stands for no row
    for (char c : text) {
      if (c == '\n') {
        rows.emplace_back();
      } else {
        rows.back() += c;
      }
    }
    rows.resize(26);
    return rows;
  }

  // Polls `done` for up to ten seconds.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      usleep(50 * 1000);
    }
    return false;
  }

  bool HasRow(int y, const std::string& text) { return Rows()[static_cast<size_t>(y)] == text; }
  bool Shows(const std::string& text) {
    for (const std::string& row : Rows())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  // The probe's findings and the shell's, once it has ended.
  std::string Done() {
    std::string text;
    WaitFor([&] { return testutil::ReadFileBytes(dir_ / "done", &text); });
    return text;
  }

 private:
  const testutil::TempDir& dir_;
  std::string socket_;
  bool started_ = false;
};

// A list row as the pane shows it: the frame's side, the (ASCII) user id filled to 41
// columns, the side and the shadow.
std::string ListRow(const std::string& userId) {
  return "│" + userId + std::string(41 - userId.size(), ' ') + "│█";
}

TEST(PickOnATerminal, OpensOnTheMatchScrollsSearchesAndPutsBackTheScreen) {
  if (!fs::exists(kTmux)) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  PickPane pane(dir, "jo");
  ASSERT_TRUE(pane.started());

  // "Jo Nordin" is entry 19 of 30: on the top row, with the entries after it.
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Shows("Zed Zetterlund"); }))
      << "no pick window; the pane shows:\n"
      << pane.Command({"capture-pane", "-p", "-t", "t"}).out;
  std::vector<std::string> rows = pane.Rows();
  EXPECT_EQ(rows[5].substr(18), "╒" + Repeat("═", 15) + " Match: jo " + Repeat("═", 15) + "╕" +
                                    PatternRow(5).substr(61));
  EXPECT_EQ(rows[6].substr(0, 18), PatternRow(6).substr(0, 18));
  EXPECT_EQ(rows[6].substr(18), ListRow("Ines Falk <16@x.se>") + PatternRow(6).substr(62));
  EXPECT_EQ(rows[9].substr(18), ListRow("Jo Nordin <19@x.se>") + PatternRow(9).substr(62));
  // Entries above: the first mark; none below.
  EXPECT_NE(rows[21].find("═↑ ╛█"), std::string::npos) << rows[21];

  pane.Keys({"Up", "Up", "Up", "Up"});
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Rows()[6].find("Helena Ros") != std::string::npos; }))
      << pane.Command({"capture-pane", "-p", "-t", "t"}).out;
  EXPECT_NE(pane.Rows()[21].find("═↑↓╛█"), std::string::npos);

  // j: Jan; o: Jo Nordin; h: Johan Ek.
  pane.Keys({"j", "o", "h", "Enter"});
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Rows()[1].rfind("picked 21", 0) == 0; }))
      << pane.Command({"capture-pane", "-p", "-t", "t"}).out;
  rows = pane.Rows();
  for (int y = 2; y <= 25; ++y)
    EXPECT_EQ(rows[static_cast<size_t>(y)], PatternRow(y)) << "row " << y;
  pane.Keys({"Enter"});
  EXPECT_EQ(
      pane.Done(),
      "result 21\nuser id Johan Ek <21@x.se>\nbeneath intact\nclosed modes same\nmodes same\n");
}

TEST(PickOnATerminal, EscChoosesNone) {
  if (!fs::exists(kTmux)) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  PickPane pane(dir, "zz");
  ASSERT_TRUE(pane.started());
  // After every entry: entry 1 highlighted, on the top row.
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Shows("Anna Berg <1@x.se>"); }))
      << pane.Command({"capture-pane", "-p", "-t", "t"}).out;
  EXPECT_NE(pane.Rows()[21].find("═ ↓╛█"), std::string::npos);
  pane.Keys({"Down", "Escape"});
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Rows()[1].rfind("picked 0", 0) == 0; }));
  pane.Keys({"Enter"});
  EXPECT_EQ(pane.Done(), "result 0\nuser id \nbeneath intact\nclosed modes same\nmodes same\n");
}

}  // namespace
