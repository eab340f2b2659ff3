/*
 * Runs a window over a screen and leaves the screen as it was. RunWindow saves the cells that
 * frame and shadow will cover, shows the growing steps if asked, then draws the window and passes
 * it keys until it ends, and finally shrinks it and restores the saved cells. Each step, and the
 * end, starts from that one saved copy, so Save must come before any drawing.
 */
#include "textui/window.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace textui {
namespace {

constexpr uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xB3;
constexpr uint8_t kShadowRight = 0xDB, kShadowBelow = 0xDF;

// The opening grows the window from its centre in as many steps as it takes the rows to reach
// the full height one above and one below at a time; the width keeps pace.
int ExplodeSteps(const Rect& area) { return (area.height() + 1) / 2; }

// The inner area at `step` (1 to `steps`) of the growth, centred on `area`.
Rect ExplodeArea(const Rect& area, int step, int steps) {
  // Multiplying before dividing keeps the fraction. For columns 20 to 40 and rows 6 to 20 in 8
  // steps, step 1 is 21 / 8 = 2 wide and 15 / 8 = 1 high, at columns 29 to 30 of row 13. The
  // minimum of 1 keeps a narrow window from vanishing in early steps.
  const int width = std::max(1, area.width() * step / steps);
  const int height = std::max(1, area.height() * step / steps);
  const int x1 = area.x1 + (area.width() - width) / 2;
  const int y1 = area.y1 + (area.height() - height) / 2;
  return {x1, y1, x1 + width - 1, y1 + height - 1};
}

void Pause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// One step of the opening or closing: the screen beneath with an empty window on `inner`.
void ShowStep(Console& console, const Rect& covered, const std::vector<Cell>& beneath,
              const Rect& inner, const WindowColours& colours, int delayMs) {
  Screen& screen = console.screen();
  // Wipes the step before; while closing, that one was larger and would otherwise stay visible
  // around this one.
  screen.Restore(covered, beneath);
  screen.Fill(inner, ' ', colours.inner);
  DrawWindowFrame(screen, inner, "", colours);
  console.Refresh();
  Pause(delayMs);
}

}  // namespace

WindowColours ColourSet() { return WindowColours{}; }

// The defaults of WindowColours are the colour set, so each field is replaced here; a field added
// there needs a value here too.
WindowColours MonochromeSet() {
  WindowColours mono;
  mono.inner = 0x07;
  mono.frame = 0x07;
  mono.title = 0x70;
  mono.shadow = 0x0F;
  mono.button = 0x70;
  mono.buttonHotKey = 0x7F;
  mono.highlight = 0x70;
  return mono;
}

Rect WindowFrame(const Rect& inner) {
  return {inner.x1 - 1, inner.y1 - 1, inner.x2 + 1, inner.y2 + 1};
}

Rect WindowArea(const Rect& inner) {
  Rect frame = WindowFrame(inner);
  return {frame.x1, frame.y1, frame.x2 + 1, frame.y2 + 1};
}

void DrawWindowFrame(Screen& screen, const Rect& inner, std::string_view title,
                     const WindowColours& colours) {
  const Rect frame = WindowFrame(inner);
  const uint8_t attr = colours.frame;
  // The lines run the full length of each edge, corners included, so the corner characters have to
  // come after them.
  screen.Fill({frame.x1, frame.y1, frame.x2, frame.y1}, kHorizontal, attr);
  screen.Fill({frame.x1, frame.y2, frame.x2, frame.y2}, kHorizontal, attr);
  screen.Fill({frame.x1, frame.y1, frame.x1, frame.y2}, kVertical, attr);
  screen.Fill({frame.x2, frame.y1, frame.x2, frame.y2}, kVertical, attr);
  screen.Fill({frame.x1, frame.y1, frame.x1, frame.y1}, kTopLeft, attr);
  screen.Fill({frame.x2, frame.y1, frame.x2, frame.y1}, kTopRight, attr);
  screen.Fill({frame.x1, frame.y2, frame.x1, frame.y2}, kBottomLeft, attr);
  screen.Fill({frame.x2, frame.y2, frame.x2, frame.y2}, kBottomRight, attr);

  const int room = std::max(0, frame.width() - 2);
  if (title.size() > static_cast<size_t>(room)) title = title.substr(0, static_cast<size_t>(room));
  // For a frame on columns 19 to 41 and a title of 3 characters, this is 19 + (23 - 3) / 2 = 29.
  const int start = frame.x1 + (frame.width() - static_cast<int>(title.size())) / 2;
  screen.Put(start, frame.y1, title, colours.title);

  // The shadow starts one row down and one column in, so the cells right of the frame's top row
  // and below its first column keep what was there, though WindowArea counts them.
  screen.Fill({frame.x2 + 1, frame.y1 + 1, frame.x2 + 1, frame.y2}, kShadowRight, colours.shadow);
  screen.Fill({frame.x1 + 1, frame.y2 + 1, frame.x2 + 1, frame.y2 + 1}, kShadowBelow,
              colours.shadow);
}

void RunWindow(Console& console, Window& window, std::optional<int> explodeStepMs) {
  if (console.unattended()) {
    // The result is ignored: the run is over even if the window answers kHandled, and OnOpen isn't
    // called.
    window.OnKey(kKeyEsc);
    return;
  }
  Screen& screen = console.screen();
  const WindowColours colours = console.colour() ? ColourSet() : MonochromeSet();
  const Rect inner = window.inner();
  const Rect covered = WindowArea(inner);
  const std::vector<Cell> beneath = screen.Save(covered);
  // The last step would be the full size, which Draw paints instead, so both loops leave it out. A
  // height of 15 gives 8 steps, 7 of them shown each way; heights 1 and 2 show none.
  const int steps = explodeStepMs ? ExplodeSteps(inner) : 0;
  for (int step = 1; step < steps; ++step)
    ShowStep(console, covered, beneath, ExplodeArea(inner, step, steps), colours, *explodeStepMs);

  window.Draw(screen, colours);
  // A key that ends the window isn't followed by a Draw. Redrawing doesn't restore what is beneath
  // first, so Draw has to paint over all that it showed before.
  if (window.OnOpen(console) == WindowKey::kHandled) {
    while (window.OnKey(console.WaitKey()) == WindowKey::kHandled) window.Draw(screen, colours);
  }

  for (int step = steps - 1; step >= 1; --step)
    ShowStep(console, covered, beneath, ExplodeArea(inner, step, steps), colours, *explodeStepMs);
  screen.Restore(covered, beneath);
  console.Refresh();
}

}  // namespace textui
