#ifndef TEXTUI_SCREEN_H_
#define TEXTUI_SCREEN_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace textui {

// One character cell: a code page 437 byte and a PC text attribute (background in the high
// four bits, foreground in the low four).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A rectangle of screen cells, 1-based columns and rows, both corners included.
struct Rect {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

// The screen of character cells that windows draw on. Drawing outside it is clipped.
class Screen {
 public:
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(const Rect& r) const;

  // 1-based; the position must be on the screen.
  Cell& At(int x, int y);
  const Cell& At(int x, int y) const;

  // Writes code page 437 text from (x, y) to the right, clipped at the screen's edge.
  void Put(int x, int y, std::string_view text, uint8_t attr);
  void Fill(const Rect& r, uint8_t ch, uint8_t attr);

  // The cells of `r` (clipped), to put back later with Restore.
  std::vector<Cell> Save(const Rect& r) const;
  void Restore(const Rect& r, const std::vector<Cell>& cells);

 private:
  int width_, height_;
  std::vector<Cell> cells_;
};

}  // namespace textui

#endif  // TEXTUI_SCREEN_H_
