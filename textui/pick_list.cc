#include "textui/pick_list.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace textui {
namespace {

constexpr int Ctrl(char letter) { return letter - 'A' + 1; }

constexpr uint8_t kMarkAbove = 0x18, kMarkBelow = 0x19;
constexpr int kBeepHertz = 700, kBeepMs = 100;

bool BeginsWith(std::string_view text, std::string_view typed, UpperCaseFunction upperCase) {
  if (text.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (upperCase(static_cast<uint8_t>(text[i])) != static_cast<uint8_t>(typed[i])) return false;
  return true;
}

// The opening grows the window from its centre in as many steps as it takes the rows to reach
// the full height one above and one below at a time; the width keeps pace.
int ExplodeSteps(const Rect& area) { return (area.height() + 1) / 2; }

// The inner area at `step` (1 to `steps`) of the growth, centred on `area`.
Rect ExplodeArea(const Rect& area, int step, int steps) {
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
              const Rect& inner, const PickListColours& colours, int delayMs) {
  Screen& screen = console.screen();
  screen.Restore(covered, beneath);
  screen.Fill(inner, ' ', colours.window.inner);
  DrawWindowFrame(screen, inner, "", colours.window);
  console.Refresh();
  Pause(delayMs);
}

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
  if (count_ == 0) return;
  highlight_ = std::clamp(item, 1, count_);
  if (highlight_ < top_) top_ = highlight_;
  if (highlight_ > top_ + rows_ - 1) top_ = highlight_ - rows_ + 1;
}

PickKey PickList::OnKey(int key) {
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
      top_ = std::max(1, top_ - rows_);
      MoveTo(highlight_ - rows_);
      return PickKey::kHandled;
    case kKeyPgDn:
    case Ctrl('C'):
      typed_.clear();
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
      const int item = (highlight_ - 1 + i) % count_ + 1;
      if (BeginsWith(items_(item), typed_, upperCase_)) {
        JumpTo(item);
        return;
      }
    }
  }
  typed_.clear();
}

PickListColours PickColourSet() { return {ColourSet(), 0x3E}; }

PickListColours PickMonochromeSet() { return {MonochromeSet(), 0x70}; }

void DrawPickList(Screen& screen, const PickList& list, const Rect& area, std::string_view title,
                  const PickListColours& colours) {
  const size_t width = static_cast<size_t>(std::max(0, area.width()));
  for (int row = 0; row < area.height(); ++row) {
    const int item = list.top() + row;
    const int y = area.y1 + row;
    if (item > list.count()) {
      screen.Fill({area.x1, y, area.x2, y}, ' ', colours.window.inner);
      continue;
    }
    const uint8_t attr = item == list.highlight() ? colours.highlight : colours.window.inner;
    std::string_view text = list.ItemAt(item);
    if (text.size() > width) text = text.substr(0, width);
    screen.Fill({area.x1, y, area.x2, y}, ' ', attr);
    screen.Put(area.x1, y, text, attr);
  }
  DrawWindowFrame(screen, area, title, colours.window);
  if (list.count() > list.rows()) {
    const int y = area.y2 + 1;
    const uint8_t marks[2] = {list.moreAbove() ? kMarkAbove : uint8_t{' '},
                              list.moreBelow() ? kMarkBelow : uint8_t{' '}};
    screen.Put(area.x2 - 1, y, std::string_view(reinterpret_cast<const char*>(marks), 2),
               colours.window.title);
  }
}

PickResult RunPickList(Console& console, const PickListLayout& layout) {
  Screen& screen = console.screen();
  const Rect& area = layout.area;
  const Rect frame = {area.x1 - 1, area.y1 - 1, area.x2 + 1, area.y2 + 1};
  if (area.x1 > area.x2 || area.y1 > area.y2 || !screen.Contains(frame))
    return {PickEnd::kError, 0};

  PickList list(layout.count, area.height(), layout.items, layout.upperCase);
  list.SetHighlight(layout.initial);
  if (console.unattended()) return {PickEnd::kQuit, list.highlight()};

  const PickListColours colours = console.colour() ? PickColourSet() : PickMonochromeSet();
  const Rect covered = WindowArea(area);
  const std::vector<Cell> beneath = screen.Save(covered);
  const int steps = ExplodeSteps(area);
  for (int step = 1; step < steps; ++step)
    ShowStep(console, covered, beneath, ExplodeArea(area, step, steps), colours,
             layout.stepDelayMs);

  PickKey end = PickKey::kQuit;
  DrawPickList(screen, list, area, layout.title, colours);
  if (list.count() == 0) {
    console.Refresh();
    console.Beep(kBeepHertz, kBeepMs);
  } else {
    do {
      DrawPickList(screen, list, area, layout.title, colours);
      end = list.OnKey(console.WaitKey());
    } while (end == PickKey::kHandled);
  }

  for (int step = steps - 1; step >= 1; --step)
    ShowStep(console, covered, beneath, ExplodeArea(area, step, steps), colours,
             layout.stepDelayMs);
  screen.Restore(covered, beneath);
  console.Refresh();
  return {end == PickKey::kSelect ? PickEnd::kSelect : PickEnd::kQuit, list.highlight()};
}

}  // namespace textui
