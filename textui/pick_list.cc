/*
 * Keeps a scrolling single-choice list, paints it in a framed window and runs that window until a
 * key ends it. RunPickList checks the area, then hands RunWindow a PickWindow, which passes each
 * key to PickList::OnKey and draws from the list's state. Two scrolling rules share the highlight
 * and the top row: JumpTo serves the start item and the search, MoveTo the movement keys. Both
 * leave the highlight in view.
 */
#include "textui/pick_list.h"

#include <algorithm>
#include <utility>

namespace textui {
namespace {

constexpr int Ctrl(char letter) { return letter - 'A' + 1; }

constexpr uint8_t kMarkAbove = 0x18, kMarkBelow = 0x19;
constexpr int kBeepHertz = 700, kBeepMs = 100;

// `typed` must be upper-cased already, as only `text` goes through the function here; Search folds
// each key before it stores it.
bool BeginsWith(std::string_view text, std::string_view typed, UpperCaseFunction upperCase) {
  if (text.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (upperCase(static_cast<uint8_t>(text[i])) != static_cast<uint8_t>(typed[i])) return false;
  return true;
}

// The pick list as RunWindow runs it: the list's state and the key that ended it.
class PickWindow : public Window {
 public:
  explicit PickWindow(const PickListLayout& layout)
      : layout_(layout), list_(layout.count, layout.area.height(), layout.items, layout.upperCase) {
    list_.SetHighlight(layout.initial);
  }

  PickResult result() const {
    return {end_ == PickKey::kSelect ? PickEnd::kSelect : PickEnd::kQuit, list_.highlight()};
  }

  Rect inner() const override { return layout_.area; }

  void Draw(Screen& screen, const WindowColours& colours) const override {
    DrawPickList(screen, list_, layout_.area, layout_.title, colours);
  }

  WindowKey OnKey(int key) override {
    end_ = list_.OnKey(key);
    return end_ == PickKey::kHandled ? WindowKey::kHandled : WindowKey::kEnded;
  }

  // With nothing to pick, the user hears so and the window closes.
  WindowKey OnOpen(Console& console) override {
    if (list_.count() > 0) return WindowKey::kHandled;
    // Puts the window on the screen before the beep, so that the user sees the empty frame while
    // it sounds.
    console.Refresh();
    console.Beep(kBeepHertz, kBeepMs);
    return WindowKey::kEnded;
  }

 private:
  // A reference, so the layout must outlive the window; RunPickList's caller holds it for the
  // whole run.
  const PickListLayout& layout_;
  PickList list_;
  // Stays kQuit when no key arrives, as with an empty list, so result() then reports a quit.
  PickKey end_ = PickKey::kQuit;
};

}  // namespace

PickList::PickList(int count, int rows, ItemText items, UpperCaseFunction upperCase)
    : count_(std::max(0, count)),
      rows_(std::max(1, rows)),
      items_(std::move(items)),
      upperCase_(upperCase != nullptr ? upperCase : [](uint8_t c) { return c; }) {}

void PickList::SetHighlight(int item) {
  if (item >= 1 && item <= count_) JumpTo(item);
}

// An item reached by a jump is shown with the items after it, so it goes to the top row when
// it is out of view (as far as the list reaches).
void PickList::JumpTo(int item) {
  highlight_ = item;
  if (item < top_ || item > top_ + rows_ - 1)
    top_ = std::max(1, std::min(item, count_ - rows_ + 1));
}

void PickList::MoveTo(int item) {
  // std::clamp needs a lower bound not above the upper one, which 1 and a count of 0 would break.
  if (count_ == 0) return;
  highlight_ = std::clamp(item, 1, count_);
  if (highlight_ < top_) top_ = highlight_;
  if (highlight_ > top_ + rows_ - 1) top_ = highlight_ - rows_ + 1;
}

PickKey PickList::OnKey(int key) {
  // The second key is used up here whatever it is, so Esc or Enter after Ctrl+Q neither quits nor
  // selects.
  if (prefix_ != 0) {
    const int first = prefix_;
    prefix_ = 0;
    typed_.clear();
    if (first == Ctrl('Q') && key == Ctrl('R')) MoveTo(1);
    if (first == Ctrl('Q') && key == Ctrl('C')) MoveTo(count_);
    return PickKey::kHandled;
  }
  switch (key) {
    case kKeyEnter:
      return count_ > 0 ? PickKey::kSelect : PickKey::kQuit;
    case kKeyEsc:
      return PickKey::kQuit;
    case kKeyUp:
    case Ctrl('E'):
    case Ctrl('W'):
      typed_.clear();
      MoveTo(highlight_ - 1);
      return PickKey::kHandled;
    case kKeyDown:
    case Ctrl('X'):
    case Ctrl('Z'):
      typed_.clear();
      MoveTo(highlight_ + 1);
      return PickKey::kHandled;
    case kKeyPgUp:
    case Ctrl('R'):
      typed_.clear();
      // The top row moves first, so MoveTo finds the highlight in view: with 15 rows, item 40 and
      // top 26 become item 25 and top 11.
      top_ = std::max(1, top_ - rows_);
      MoveTo(highlight_ - rows_);
      return PickKey::kHandled;
    case kKeyPgDn:
    case Ctrl('C'):
      typed_.clear();
      // With 40 items and 15 rows, top 16 goes to 26 and not 31, so the last page stays full; the
      // inner max keeps the bounds in order for a list shorter than a page.
      top_ = std::clamp(top_ + rows_, 1, std::max(1, count_ - rows_ + 1));
      MoveTo(highlight_ + rows_);
      return PickKey::kHandled;
    case kKeyHome:
      typed_.clear();
      MoveTo(1);
      return PickKey::kHandled;
    case kKeyEnd:
      typed_.clear();
      MoveTo(count_);
      return PickKey::kHandled;
    case Ctrl('Q'):
    case Ctrl('K'):
      typed_.clear();
      prefix_ = key;
      return PickKey::kHandled;
    default:
      Search(key);
      return PickKey::kHandled;
  }
}

void PickList::Search(int key) {
  if (key >= 0x20 && key < 0x100 && typed_.size() < kMaxTyped) {
    typed_.push_back(static_cast<char>(upperCase_(static_cast<uint8_t>(key))));
    for (int i = 0; i < count_; ++i) {
      // Begins at the highlighted item and wraps: with 11 items, highlight 7 and i = 5 give (6 +
      // 5) % 11 + 1 = 1. An empty list never enters the loop, so nothing is divided by 0.
      const int item = (highlight_ - 1 + i) % count_ + 1;
      if (BeginsWith(items_(item), typed_, upperCase_)) {
        JumpTo(item);
        return;
      }
    }
  }
  typed_.clear();
}

void DrawPickList(Screen& screen, const PickList& list, const Rect& area, std::string_view title,
                  const WindowColours& colours) {
  const size_t width = static_cast<size_t>(std::max(0, area.width()));
  for (int row = 0; row < area.height(); ++row) {
    const int item = list.top() + row;
    const int y = area.y1 + row;
    if (item > list.count()) {
      screen.Fill({area.x1, y, area.x2, y}, ' ', colours.inner);
      continue;
    }
    const uint8_t attr = item == list.highlight() ? colours.highlight : colours.inner;
    std::string_view text = list.ItemAt(item);
    if (text.size() > width) text = text.substr(0, width);
    screen.Fill({area.x1, y, area.x2, y}, ' ', attr);
    screen.Put(area.x1, y, text, attr);
  }
  DrawWindowFrame(screen, area, title, colours);
  // The marks lie on the frame's bottom row, so they must be put there after the frame is drawn.
  if (list.count() > list.rows()) {
    const int y = area.y2 + 1;
    const uint8_t marks[2] = {list.moreAbove() ? kMarkAbove : uint8_t{' '},
                              list.moreBelow() ? kMarkBelow : uint8_t{' '}};
    screen.Put(area.x2 - 1, y, std::string_view(reinterpret_cast<const char*>(marks), 2),
               colours.title);
  }
}

PickResult RunPickList(Console& console, const PickListLayout& layout) {
  const Rect& area = layout.area;
  if (area.x1 > area.x2 || area.y1 > area.y2 || !console.screen().Contains(WindowFrame(area)))
    return {PickEnd::kError, 0};
  PickWindow window(layout);
  RunWindow(console, window, layout.stepDelayMs);
  return window.result();
}

}  // namespace textui
