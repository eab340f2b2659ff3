#ifndef TEXTUI_TESTING_H_
#define TEXTUI_TESTING_H_

// Helpers for the toolkit's tests only, beside the generic ones of tests/test_support.h.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"
#include "textui/console.h"
#include "textui/cp437.h"
#include "textui/headless_backend.h"
#include "textui/screen.h"
#include "textui/screen_record.h"

namespace textui::testing {

using testsupport::TempDir;

inline std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The screen before a window: every cell different, so that any cell drawn or not put back
// shows.
inline void FillBackground(Screen& screen) {
  for (int y = 1; y <= screen.height(); ++y)
    for (int x = 1; x <= screen.width(); ++x)
      screen.At(x, y) = Cell{static_cast<uint8_t>('a' + (x + y) % 26),
                             static_cast<uint8_t>(0x40 + (x * 3 + y) % 16)};
}

inline Screen Background(int width = 80, int height = 25) {
  Screen screen(width, height);
  FillBackground(screen);
  return screen;
}

// The glyphs of columns x1 to x2 of row y.
inline std::string Glyphs(const Screen& screen, int x1, int x2, int y) {
  std::string out;
  for (int x = x1; x <= x2; ++x) AppendUtf8(Cp437Glyph(screen.At(x, y).ch), &out);
  return out;
}

inline void ExpectSameScreen(const Screen& actual, const Screen& expected,
                             const std::string& what) {
  ASSERT_EQ(actual.width(), expected.width()) << what;
  for (int y = 1; y <= expected.height(); ++y) {
    EXPECT_EQ(RowGlyphs(actual, y), RowGlyphs(expected, y)) << what << ", row " << y;
    for (int x = 1; x <= expected.width(); ++x)
      EXPECT_EQ(actual.At(x, y).attr, expected.At(x, y).attr)
          << what << ", column " << x << " row " << y;
  }
}

// What a headless console recorded while windows ran on it, and the screen they left.
struct HeadlessRun {
  std::vector<RecordEntry> entries;
  Screen after{0, 0};
};

// Plays `script` on a headless console over the background (its files in `dir`) while `show`
// runs windows on it.
template <typename Show>
HeadlessRun RunHeadless(const TempDir& dir, const std::string& script, bool colour, Show show) {
  testsupport::WriteFile(dir.Path("keys"), script);
  std::remove(dir.Path("record").c_str());
  HeadlessConsole console(dir.Path("keys"), dir.Path("record"), colour);
  FillBackground(console.screen());
  show(console);
  HeadlessRun run;
  run.after = console.screen();
  std::string error;
  EXPECT_TRUE(
      ParseRecord(testsupport::ReadFile(dir.Path("record")).value_or(""), &run.entries, &error))
      << error;
  return run;
}

// A console of any size over the background that keeps every screen it shows and every beep.
class FilmConsole : public Console {
 public:
  FilmConsole(int width, int height, std::vector<int> keys = {}, bool colour = true)
      : Console(width, height), keys_(std::move(keys)), colour_(colour) {
    FillBackground(screen());
  }
  bool colour() const override { return colour_; }
  void Refresh() override { frames.push_back(screen()); }
  int WaitKey() override {
    ++waits;
    frames.push_back(screen());
    return next_ < keys_.size() ? keys_[next_++] : kKeyEsc;
  }
  void Beep(int hertz, int milliseconds) override {
    beeps.push_back(std::to_string(hertz) + " " + std::to_string(milliseconds) + " after frame " +
                    std::to_string(frames.size()));
  }

  std::vector<Screen> frames;
  std::vector<std::string> beeps;
  int waits = 0;

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
  bool colour_;
};

}  // namespace textui::testing

#endif  // TEXTUI_TESTING_H_
