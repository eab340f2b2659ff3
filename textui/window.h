#ifndef TEXTUI_WINDOW_H_
#define TEXTUI_WINDOW_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "textui/console.h"
#include "textui/screen.h"

namespace textui {

// The attributes every window of the toolkit draws with, colour and monochrome.
struct WindowColours {
  uint8_t inner = 0x1E, frame = 0x13, title = 0x3F, shadow = 0x08;
  uint8_t button = 0x70, buttonHotKey = 0x7E;
  uint8_t highlight = 0x3E;  // a pick list's highlighted item
};
WindowColours ColourSet();      // the colour display's attributes
WindowColours MonochromeSet();  // the monochrome display's attributes

// The frame and shadow around an inner area, as every window of the toolkit draws them (pure
// drawing on `screen`, clipped at its edges):
// - the frame one cell outside `inner` (corners 0xD5 0xB8 0xD4 0xBE, lines 0xCD, sides 0xB3),
//   in `colours.frame`;
// - `title` centred in the top frame line (cut to the width between the corners), in
//   `colours.title`;
// - the shadow, in `colours.shadow`: 0xDB in the column right of the frame, from the frame's
//   second row to its last; 0xDF in the row below the frame, from the frame's second column
//   to the column right of it (so the corner cell below right is 0xDF).
void DrawWindowFrame(Screen& screen, const Rect& inner, std::string_view title,
                     const WindowColours& colours);
// The frame of a window on `inner`, one cell outside it.
Rect WindowFrame(const Rect& inner);
// The cells a window on `inner` covers: frame and shadow (unclipped).
Rect WindowArea(const Rect& inner);

// What a key did to a window.
enum class WindowKey {
  kHandled,  // the state may have changed; the window goes on
  kEnded,    // the window closes; its state says how it ended
};

// A window's state as RunWindow runs it: keys change it, Draw only reads it.
class Window {
 public:
  virtual ~Window() = default;

  // The inner area, the same for the whole run; the window covers it with its frame and
  // shadow (WindowArea).
  virtual Rect inner() const = 0;
  // Paints the whole window on `screen`.
  virtual void Draw(Screen& screen, const WindowColours& colours) const = 0;
  virtual WindowKey OnKey(int key) = 0;
  // Once the window is drawn, before the first key: kEnded closes it without waiting for one.
  virtual WindowKey OnOpen(Console&) { return WindowKey::kHandled; }
};

// Shows `window` over the screen (drawing it again before every wait, clipped at the screen's
// edges), gives it keys until its handler ends it, and puts back what it covered (the screen
// then shown). Colours: ColourSet(), or MonochromeSet() when
// !console.colour(). With `explodeStepMs` the window grows from its centre as it opens and
// shrinks back as it closes, a step every `*explodeStepMs` milliseconds.
// On an unattended console nothing is drawn: the window gets one Esc, as if it were pressed.
void RunWindow(Console& console, Window& window, std::optional<int> explodeStepMs = {});

}  // namespace textui

#endif  // TEXTUI_WINDOW_H_
