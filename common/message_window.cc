#include "common/message_window.h"

#include <algorithm>

#include "common/text_limits.h"

namespace common {

namespace {

// The window stands where Tarno's users know it on their 80-by-25 screen: the inner area is
// centred on column 38 and row 10.
constexpr int kCentreColumn = 38;
constexpr int kCentreRow = 10;
constexpr size_t kMaxTitle = 20;

textui::Rect InnerArea(int m, int n) {
  textui::Rect r;
  r.x1 = kCentreColumn - m / 2;
  r.x2 = r.x1 + m + 2;
  r.y1 = kCentreRow - n / 2;
  r.y2 = r.y1 + n + 3;
  return r;
}

bool FrameFits(int m, int screenWidth) {
  textui::Rect r = InnerArea(m, 1);
  return r.x1 - 1 >= 1 && r.x2 + 1 <= screenWidth;
}

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ' '; }

// `text` in pieces of at most `width` characters, each but the last ending at a separator
// ("/", "\" or a blank, kept at its end) where one stands in the second half of the width,
// else at the width. Nothing is dropped: the pieces joined are the text.
std::vector<std::string> Wrap(std::string_view text, size_t width) {
  std::vector<std::string> pieces;
  while (text.size() > width) {
    size_t cut = width;
    for (size_t at = width; at > width / 2; --at) {
      if (IsSeparator(text[at - 1])) {
        cut = at;
        break;
      }
    }
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.emplace_back(text);
  return pieces;
}

// The stored lines with every line too wide for the window wrapped onto further lines, a
// centred line's mark (Kelvo) on each of its pieces. `*continued` gets, for each line, whether
// it goes on from the line before.
std::vector<std::string> WrapWideLines(const std::vector<std::string>& lines, Centring centring,
                                       size_t widest, std::vector<bool>* continued) {
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    if (line.size() <= widest) {
      wrapped.push_back(line);
      continued->push_back(false);
      continue;
    }
    const bool marked = centring == Centring::kMarked && line[0] == kCentreMark;
    const std::string_view text = std::string_view(line).substr(marked ? 1 : 0);
    bool first = true;
    for (std::string& piece : Wrap(text, marked ? widest - 1 : widest)) {
      wrapped.push_back(marked ? kCentreMark + piece : std::move(piece));
      continued->push_back(!first);
      first = false;
    }
  }
  return wrapped;
}

}  // namespace

std::string WindowTitle(Program program, MessageKind kind) {
  std::string title = program == Program::kKelvo ? " Kelvo " : " Dravo ";
  switch (kind) {
    case MessageKind::kInformation:
      title += "Information ";
      break;
    case MessageKind::kWarning:
      title += "Warning ";
      break;
    case MessageKind::kError:
      title += "Error ";
      break;
  }
  return CutText(title, kMaxTitle);
}

int WidestFittingLine(int screenWidth) {
  for (int m = static_cast<int>(kMaxText); m > 0; --m) {
    if (FrameFits(m, screenWidth)) return m;
  }
  return 0;
}

textui::DialogLayout MessageWindowLayout(const std::vector<std::string>& lines, Centring centring,
                                         std::string title, int screenWidth) {
  std::vector<std::string> stored = lines;
  if (stored.empty()) stored.push_back(" ");

  // A line too wide for the screen goes on over further lines rather than losing the whole
  // window (a warning such as "Message NOT encrypted!" must always be seen), and rather than
  // losing its end (a path must be shown whole to be of use).
  const size_t widest = static_cast<size_t>(WidestFittingLine(screenWidth));
  std::vector<bool> continued;
  if (widest > 1) stored = WrapWideLines(stored, centring, widest, &continued);
  continued.resize(stored.size(), false);

  int m = 0;
  for (const std::string& line : stored) m = std::max(m, static_cast<int>(line.size()));
  const int n = static_cast<int>(stored.size());

  textui::DialogLayout layout;
  layout.inner = InnerArea(m, n);
  layout.title = std::move(title);
  for (int k = 1; k <= n; ++k) {
    const std::string& line = stored[k - 1];
    bool centred = false;
    std::string shown = line;
    switch (centring) {
      case Centring::kMarked:
        centred = !line.empty() && line[0] == kCentreMark;
        if (centred) shown.erase(0, 1);
        break;
      case Centring::kAll:
        centred = true;
        break;
      case Centring::kNone:
        break;
    }
    textui::DialogLine out;
    out.row = k + 1;
    out.column = centred ? (m + 3 - static_cast<int>(shown.size())) / 2 + 1 : 2;
    out.text = std::move(shown);
    out.continued = continued[k - 1];
    layout.lines.push_back(std::move(out));
  }
  layout.buttonRow = n + 3;
  layout.buttonColumn = (m + 2) / 2 - 3;
  layout.buttonWidth = 8;
  layout.buttonLabel = "O&k";
  return layout;
}

}  // namespace common
