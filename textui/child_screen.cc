#include "textui/child_screen.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <string>

#include "textui/cp437.h"

namespace textui {
namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) and the terminal's ANSI order map
// onto each other by the same table; bit 3 (bright) is kept.
constexpr int kOtherOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int SwapOrder(int colour) { return kOtherOrder[colour & 7] | (colour & 8); }

// The PC's sixteen colours, in ANSI order, for colours a child gives as RGB.
constexpr int kPalette[16][3] = {
    {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},    {0, 0, 170},   {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},   {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255},
};

int NearestAnsi(int red, int green, int blue) {
  int best = 0;
  long bestDistance = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    long dr = red - kPalette[i][0], dg = green - kPalette[i][1], db = blue - kPalette[i][2];
    long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// A terminal colour as a PC colour number; `fallback` for the terminal's default colour.
int PcColour(const VTermScreen* screen, VTermColor colour, bool foreground, int fallback) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return fallback;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16)
    return SwapOrder(colour.indexed.idx);
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return SwapOrder(NearestAnsi(colour.rgb.red, colour.rgb.green, colour.rgb.blue));
}

uint8_t PcAttribute(const VTermScreen* screen, const VTermScreenCell& cell) {
  int foreground = PcColour(screen, cell.fg, true, 0x07);
  int background = PcColour(screen, cell.bg, false, 0x00);
  if (cell.attrs.bold) foreground |= 0x08;
  if (cell.attrs.reverse) std::swap(foreground, background);
  return static_cast<uint8_t>(background << 4 | foreground);
}

uint8_t PcCharacter(const VTermScreenCell& cell) {
  const uint32_t c = cell.chars[0];
  // An empty cell, and the right half of a wide character.
  if (c == 0 || c == static_cast<uint32_t>(-1)) return ' ';
  const int b = Cp437FromGlyph(static_cast<char32_t>(c));
  return b >= 0 ? static_cast<uint8_t>(b) : '?';
}

// The SGR sequence that gives PC attribute `attr`.
std::string Pen(uint8_t attr) {
  const int foreground = SwapOrder(attr & 0x0F), background = SwapOrder(attr >> 4);
  const int fg = foreground < 8 ? 30 + foreground : 90 + foreground - 8;
  const int bg = background < 8 ? 40 + background : 100 + background - 8;
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

std::string CursorTo(ScreenPosition at) {
  return "\x1b[" + std::to_string(at.y) + ";" + std::to_string(at.x) + "H";
}

void Discard(const char*, size_t, void*) {}

}  // namespace

ChildScreen::ChildScreen(const Screen& start, ScreenPosition cursor, int rows, int columns)
    : terminal_(vterm_new(rows, columns)) {
  vterm_set_utf8(terminal_, 1);
  // The terminal on the user's side answers the child's queries; a second answer would be
  // taken for typed keys.
  vterm_output_set_callback(terminal_, &Discard, nullptr);
  VTermScreen* screen = vterm_obtain_screen(terminal_);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);

  std::string paint;
  for (int y = 1; y <= std::min(rows, start.height()); ++y) {
    paint += CursorTo({1, y});
    int pen = -1;
    for (int x = 1; x <= std::min(columns, start.width()); ++x) {
      const Cell& cell = start.At(x, y);
      if (cell.attr != pen) {
        paint += Pen(cell.attr);
        pen = cell.attr;
      }
      AppendUtf8(Cp437Glyph(cell.ch), &paint);
    }
  }
  // The child starts with the terminal's own colours, as the user's terminal does.
  paint += "\x1b[0m" + CursorTo({std::clamp(cursor.x, 1, columns), std::clamp(cursor.y, 1, rows)});
  Write(paint.data(), paint.size());
}

ChildScreen::~ChildScreen() { vterm_free(terminal_); }

void ChildScreen::Write(const char* bytes, size_t size) {
  vterm_input_write(terminal_, bytes, size);
}

void ChildScreen::Resize(int rows, int columns) {
  if (rows > 0 && columns > 0) vterm_set_size(terminal_, rows, columns);
}

void ChildScreen::CopyTo(Screen* screen) const {
  VTermScreen* shown = vterm_obtain_screen(terminal_);
  vterm_screen_flush_damage(shown);
  int rows = 0, columns = 0;
  vterm_get_size(terminal_, &rows, &columns);
  for (int y = 1; y <= std::min(rows, screen->height()); ++y) {
    for (int x = 1; x <= std::min(columns, screen->width()); ++x) {
      VTermScreenCell cell;
      if (!vterm_screen_get_cell(shown, VTermPos{y - 1, x - 1}, &cell)) continue;
      screen->At(x, y) = Cell{PcCharacter(cell), PcAttribute(shown, cell)};
    }
  }
}

ScreenPosition ChildScreen::cursor() const {
  VTermPos at;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &at);
  return {at.col + 1, at.row + 1};
}

}  // namespace textui
