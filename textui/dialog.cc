#include "textui/dialog.h"

#include <unistd.h>

#include <algorithm>

#include "textui/cp437.h"

namespace textui {
namespace {

// Writes `text` from (x, y) to the right, keeping to `clip` and to the screen.
void PutClipped(Screen& screen, const Rect& clip, int x, int y, std::string_view text,
                uint8_t attr) {
  if (y < clip.y1 || y > clip.y2 || y < 1 || y > screen.height()) return;
  for (char c : text) {
    if (x >= clip.x1 && x <= clip.x2 && x >= 1 && x <= screen.width())
      screen.At(x, y) = Cell{static_cast<uint8_t>(c), attr};
    ++x;
  }
}

// The window moved, as little as it takes, so that its frame stands on the screen; one larger
// than the screen keeps its top left corner on it and is cut at the right and the bottom.
// A terminal smaller than the screen the window was placed for must never hide a message.
Rect InnerOnScreen(const Rect& inner, const Screen& screen) {
  const Rect frame = WindowFrame(inner);
  int dx = 0, dy = 0;
  if (frame.x2 > screen.width()) dx = screen.width() - frame.x2;
  if (frame.x1 + dx < 1) dx = 1 - frame.x1;
  if (frame.y2 > screen.height()) dy = screen.height() - frame.y2;
  if (frame.y1 + dy < 1) dy = 1 - frame.y1;
  return {inner.x1 + dx, inner.y1 + dy, inner.x2 + dx, inner.y2 + dy};
}

// A button label without its "&" marks ("&&" shows one "&"), and where its hot key stands.
struct Label {
  std::string text;
  int hotKeyAt = -1;
};

Label ParseLabel(std::string_view label) {
  Label parsed;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      ++i;
      if (label[i] != '&' && parsed.hotKeyAt < 0)
        parsed.hotKeyAt = static_cast<int>(parsed.text.size());
    }
    parsed.text.push_back(label[i]);
  }
  return parsed;
}

bool IsHotKey(int key, const Label& label) {
  if (label.hotKeyAt < 0) return false;
  int hot = static_cast<uint8_t>(label.text[static_cast<size_t>(label.hotKeyAt)]);
  auto lower = [](int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  return key < 256 && lower(key) == lower(hot);
}

void DrawButton(Screen& screen, const DialogLayout& layout, const Label& label,
                const WindowColours& colours) {
  const int x = layout.inner.x1 + layout.buttonColumn - 1;
  const int y = layout.inner.y1 + layout.buttonRow - 1;
  const int width = std::max(0, layout.buttonWidth);
  const Rect clip = {std::max(layout.inner.x1, x), layout.inner.y1,
                     std::min(layout.inner.x2, x + width - 1), layout.inner.y2};
  PutClipped(screen, clip, x, y, std::string(static_cast<size_t>(width), ' '), colours.button);
  std::string_view text = label.text;
  if (text.size() > static_cast<size_t>(width)) text = text.substr(0, static_cast<size_t>(width));
  const int start = x + (width - static_cast<int>(text.size())) / 2;
  PutClipped(screen, clip, start, y, text, colours.button);
  if (label.hotKeyAt >= 0 && static_cast<size_t>(label.hotKeyAt) < text.size())
    PutClipped(screen, clip, start + label.hotKeyAt, y,
               text.substr(static_cast<size_t>(label.hotKeyAt), 1), colours.buttonHotKey);
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimEnd(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// One write, so that the line stays whole among other output to the same log.
void WriteUnattendedLine(const DialogLayout& layout) {
  std::string line = Cp437ToUtf8(Trim(layout.title)) + ": ";
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const bool continued = i > 0 && layout.lines[i].continued;
    if (i > 0 && !continued) line += " / ";
    // A piece keeps its blanks at the end: they may be part of a path that goes on.
    const bool goesOn = i + 1 < layout.lines.size() && layout.lines[i + 1].continued;
    std::string_view text = layout.lines[i].text;
    line += Cp437ToUtf8(goesOn ? text : TrimEnd(text));
  }
  line += "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = ::write(2, line.data() + done, line.size() - done);
    if (put <= 0) return;  // nowhere else to report to
    done += static_cast<size_t>(put);
  }
}

// The dialog as RunWindow runs it: the layout moved onto the screen, and how it ended.
class DialogWindow : public Window {
 public:
  DialogWindow(const DialogLayout& layout, const Rect& inner)
      : layout_(layout), label_(ParseLabel(layout.buttonLabel)) {
    layout_.inner = inner;
  }

  DialogEnd end() const { return end_; }

  Rect inner() const override { return layout_.inner; }

  void Draw(Screen& screen, const WindowColours& colours) const override {
    const Rect& inner = layout_.inner;
    screen.Fill(inner, ' ', colours.inner);
    DrawWindowFrame(screen, inner, layout_.title, colours);
    for (const DialogLine& line : layout_.lines)
      PutClipped(screen, inner, inner.x1 + line.column - 1, inner.y1 + line.row - 1, line.text,
                 colours.inner);
    DrawButton(screen, layout_, label_, colours);
  }

  WindowKey OnKey(int key) override {
    if (key == kKeyEnter || IsHotKey(key, label_)) {
      end_ = DialogEnd::kSelect;
      return WindowKey::kEnded;
    }
    if (key == kKeyEsc) {
      end_ = DialogEnd::kQuit;
      return WindowKey::kEnded;
    }
    return WindowKey::kHandled;
  }

 private:
  DialogLayout layout_;
  Label label_;
  DialogEnd end_ = DialogEnd::kQuit;
};

}  // namespace

DialogEnd RunDialog(Console& console, const DialogLayout& layout) {
  const bool valid = layout.inner.x1 <= layout.inner.x2 && layout.inner.y1 <= layout.inner.y2;
  // Before the geometry is looked at: the log gets the message whether it fits or not.
  if (console.unattended()) WriteUnattendedLine(layout);
  if (!valid) return DialogEnd::kError;
  DialogWindow window(layout, InnerOnScreen(layout.inner, console.screen()));
  RunWindow(console, window);
  return window.end();
}

}  // namespace textui
