/*
 * Keeps a grid of character cells in one vector, row after row, and clips the drawing done on it.
 * At turns a 1-based position into an index without checking it, so Put and the rectangle loops
 * narrow their ranges first. Save and Restore walk the clipped rectangle in the same order, so a
 * bare list of cells finds its places again.
 */
#include "textui/screen.h"

#include <algorithm>

namespace textui {

Screen::Screen(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {}

bool Screen::Contains(const Rect& r) const {
  return r.x1 >= 1 && r.y1 >= 1 && r.x2 <= width_ && r.y2 <= height_ && r.x1 <= r.x2 &&
         r.y1 <= r.y2;
}

// On a screen 80 columns wide, (3, 2) is index 1 * 80 + 2 = 82.
Cell& Screen::At(int x, int y) { return cells_[static_cast<size_t>((y - 1) * width_ + (x - 1))]; }

const Cell& Screen::At(int x, int y) const {
  return cells_[static_cast<size_t>((y - 1) * width_ + (x - 1))];
}

void Screen::Put(int x, int y, std::string_view text, uint8_t attr) {
  if (y < 1 || y > height_) return;
  // Columns off the screen still count, so text put at x = -1 shows from its third character, in
  // column 1.
  for (char c : text) {
    if (x >= 1 && x <= width_) At(x, y) = Cell{static_cast<uint8_t>(c), attr};
    ++x;
  }
}

void Screen::Fill(const Rect& r, uint8_t ch, uint8_t attr) {
  for (int y = std::max(1, r.y1); y <= std::min(height_, r.y2); ++y)
    for (int x = std::max(1, r.x1); x <= std::min(width_, r.x2); ++x) At(x, y) = Cell{ch, attr};
}

std::vector<Cell> Screen::Save(const Rect& r) const {
  std::vector<Cell> saved;
  for (int y = std::max(1, r.y1); y <= std::min(height_, r.y2); ++y)
    for (int x = std::max(1, r.x1); x <= std::min(width_, r.x2); ++x) saved.push_back(At(x, y));
  return saved;
}

void Screen::Restore(const Rect& r, const std::vector<Cell>& cells) {
  // Counts on-screen cells only, so `r` must be the rectangle given to Save; a shorter list leaves
  // the remaining cells as they are.
  size_t i = 0;
  for (int y = std::max(1, r.y1); y <= std::min(height_, r.y2); ++y)
    for (int x = std::max(1, r.x1); x <= std::min(width_, r.x2); ++x)
      if (i < cells.size()) At(x, y) = cells[i++];
}

}  // namespace textui
