/*
 * Runs a small key-counting window through RunWindow and checks what was shown and which keys
 * arrived. FilmConsole keeps a copy of the screen at each wait and each Refresh, so a test can
 * look at every frame by its index. The background differs from cell to cell, so comparing against
 * a fresh Background() shows whether all covered cells were put back.
 */
#include "textui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/headless_backend.h"
#include "textui/testing.h"

namespace textui {
namespace {

using testing::Background;
using testing::ExpectSameScreen;
using testing::FillBackground;
using testing::FilmConsole;

// 21 columns by 5 rows. With frame and shadow it covers columns 19 to 42 and rows 5 to 12, so
// nothing is clipped on an 80 by 25 screen.
constexpr Rect kInner = {20, 6, 40, 10};

// A window that keeps the keys it is given and shows how many in its first inner cell; the
// key `endKey` ends it, and so does its opening when `endsAtOpen`.
class KeyCountWindow : public Window {
 public:
  explicit KeyCountWindow(int endKey, bool endsAtOpen = false, Rect inner = kInner)
      : endKey_(endKey), endsAtOpen_(endsAtOpen), inner_(inner) {}

  Rect inner() const override { return inner_; }
  void Draw(Screen& screen, const WindowColours& colours) const override {
    screen.Fill(inner_, ' ', colours.inner);
    DrawWindowFrame(screen, inner_, " W ", colours);
    // Comes after the fill, which would blank it. Its attribute differs from the rest of the inner
    // area, so the colour test can read the highlight here.
    screen.Put(inner_.x1, inner_.y1, std::to_string(keys.size()), colours.highlight);
  }
  WindowKey OnKey(int key) override {
    keys.push_back(key);
    return key == endKey_ ? WindowKey::kEnded : WindowKey::kHandled;
  }
  WindowKey OnOpen(Console&) override {
    ++opened;
    return endsAtOpen_ ? WindowKey::kEnded : WindowKey::kHandled;
  }

  std::vector<int> keys;
  int opened = 0;

 private:
  int endKey_;
  bool endsAtOpen_;
  Rect inner_;
};

TEST(RunWindowTest, KeysGoToTheWindowUntilItsHandlerEndsIt) {
  struct Case {
    const char* name;
    std::vector<int> script;
    int endKey;
    std::vector<int> given;
  };
  // `given` is what the window should receive, not what the script holds: 'x' is left over in the
  // third case, and in the last one FilmConsole supplies Esc once its keys are used up.
  const Case cases[] = {
      {"the end key at once", {kKeyEnter}, kKeyEnter, {kKeyEnter}},
      {"keys before the end key",
       {'a', kKeyDown, kKeyEnter},
       kKeyEnter,
       {'a', kKeyDown, kKeyEnter}},
      {"keys after the end key stay unread", {kKeyEnter, 'x'}, kKeyEnter, {kKeyEnter}},
      {"the script ran out: Esc", {'a'}, kKeyEsc, {'a', kKeyEsc}},
  };
  for (const Case& c : cases) {
    FilmConsole console(80, 25, c.script);
    KeyCountWindow window(c.endKey);
    RunWindow(console, window);
    EXPECT_EQ(window.keys, c.given) << c.name;
    EXPECT_EQ(window.opened, 1) << c.name;
    // A wait for each key, each showing the state the keys before it left; then the screen
    // put back, shown once.
    ASSERT_EQ(console.waits, static_cast<int>(c.given.size())) << c.name;
    // The extra frame is the Refresh after the covered cells are restored.
    ASSERT_EQ(console.frames.size(), c.given.size() + 1) << c.name;
    for (size_t i = 0; i < c.given.size(); ++i) {
      const Screen& shown = console.frames[i];
      // Frame i is taken before key i is handed over, so it shows a count of i. One digit is
      // enough, as no case gives more than three keys.
      EXPECT_EQ(shown.At(kInner.x1, kInner.y1).ch, '0' + i) << c.name << ", wait " << i;
      EXPECT_EQ(shown.At(kInner.x1 - 1, kInner.y1 - 1).ch, 0xD5) << c.name << ", wait " << i;
    }
    // The last frame shows that the cells were restored before the final Refresh; the console's
    // screen shows that nothing was drawn after it.
    ExpectSameScreen(console.frames.back(), Background(), c.name);
    ExpectSameScreen(console.screen(), Background(), c.name);
  }
}

TEST(RunWindowTest, DrawsInTheDisplaysColours) {
  struct Case {
    const char* name;
    bool colour;
    uint8_t inner, frame, highlight;
  };
  const Case cases[] = {{"colour", true, 0x1E, 0x13, 0x3E},
                        {"monochrome", false, 0x07, 0x07, 0x70}};
  for (const Case& c : cases) {
    FilmConsole console(80, 25, {kKeyEnter}, c.colour);
    KeyCountWindow window(kKeyEnter);
    RunWindow(console, window);
    ASSERT_EQ(console.waits, 1) << c.name;
    // The frame kept at the only wait, while the window is open.
    const Screen& shown = console.frames[0];
    // The first inner cell holds the count, the last one only the fill, and the cell to its right
    // is the frame's side.
    EXPECT_EQ(shown.At(kInner.x1, kInner.y1).attr, c.highlight) << c.name;
    EXPECT_EQ(shown.At(kInner.x2, kInner.y2).attr, c.inner) << c.name;
    EXPECT_EQ(shown.At(kInner.x2 + 1, kInner.y2).attr, c.frame) << c.name;
  }
}

TEST(RunWindowTest, AWindowEndedAtItsOpeningWaitsForNoKey) {
  // The scripted Enter would end the window too, so no keys and no waits prove that the opening
  // ended it.
  FilmConsole console(80, 25, {kKeyEnter});
  KeyCountWindow window(kKeyEnter, /*endsAtOpen=*/true);
  RunWindow(console, window);
  EXPECT_EQ(window.opened, 1);
  EXPECT_TRUE(window.keys.empty());
  EXPECT_EQ(console.waits, 0);
  // The window was drawn but not shown: the one frame comes from the Refresh after the restore.
  ASSERT_EQ(console.frames.size(), 1u);
  ExpectSameScreen(console.frames[0], Background(), "after");
}

TEST(RunWindowTest, UnattendedDrawsNothingAndGivesOneEsc) {
  // With a step time of 0 the window would explode without pausing; an unattended console must
  // skip those steps as well.
  for (bool explode : {false, true}) {
    UnattendedConsole console;
    FillBackground(console.screen());
    // Esc isn't this window's end key, so it answers kHandled, and RunWindow must still return
    // after that one key.
    KeyCountWindow window(kKeyEnter);
    RunWindow(console, window, explode ? std::optional<int>(0) : std::nullopt);
    EXPECT_EQ(window.keys, std::vector<int>{kKeyEsc}) << explode;
    EXPECT_EQ(window.opened, 0) << explode;
    ExpectSameScreen(console.screen(), Background(), explode ? "exploding" : "at once");
  }
}

// A step for every two rows beyond the first, as the opening and again as the closing; each an
// empty window inside the whole one.
TEST(RunWindowTest, AnExplodingWindowGrowsAndShrinksInStepsOfItsHeight) {
  struct Case {
    int height;
    size_t steps;
  };
  // The steps shown each way are (height + 1) / 2 - 1, so 4 rows give 5 / 2 - 1 = 1 and 15 rows
  // give 7. Heights 1 and 2 are the edge where the window opens at once.
  const Case cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {15, 7}};
  const Screen background = Background();
  for (const Case& c : cases) {
    const Rect inner = {20, 6, 40, 6 + c.height - 1};
    FilmConsole console(80, 25, {kKeyEnter});
    KeyCountWindow window(kKeyEnter, false, inner);
    RunWindow(console, window, 0);
    // Opening and closing steps, the one wait and the restored screen. For 15 rows that is 16
    // frames: 0 to 6 grow, 7 is the wait, 8 to 14 shrink and 15 is the background.
    ASSERT_EQ(console.frames.size(), 2 * c.steps + 2) << c.height;
    const Rect whole = WindowArea(inner);
    // The last frame is left out here because it is compared as a whole below.
    for (size_t i = 0; i < console.frames.size() - 1; ++i) {
      const Screen& frame = console.frames[i];
      const bool wait = i == c.steps;
      const std::string what = std::to_string(c.height) + " rows, frame " + std::to_string(i);
      // Only the window's own Draw puts a '0' there; during a step the cell holds a background
      // letter, a frame character or a blank.
      EXPECT_EQ(frame.At(inner.x1, inner.y1).ch == '0', wait) << what;
      for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
          const bool inside = x >= whole.x1 && x <= whole.x2 && y >= whole.y1 && y <= whole.y2;
          // Cells outside the whole window must match the background in every frame, so no step
          // may reach beyond the area that was saved.
          if (!inside) {
            EXPECT_EQ(frame.At(x, y), background.At(x, y))
                << what << ", column " << x << " row " << y;
          }
        }
    }
    ExpectSameScreen(console.frames.back(), background, std::to_string(c.height));
  }
}

}  // namespace
}  // namespace textui
