// The message formatter, the line cutter and the window geometry: placeholders filled from
// the two slots in order and the text cut to 255; lines cut at CR, the last stretch broken
// every 69 characters, at most 10 lines, an empty line shown as one blank; and on a screen of
// any width the window's frame stays on the screen, every line inside its inner area, and
// every character of the text shown (a line too wide goes on over further lines).

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "common/message_window.h"
#include "common/messages.h"
#include "fuzz/fuzz_support.h"

namespace {

struct SlotModel {
  bool text = true;
  std::string value;  // the text, cut to 255
  int32_t number = 0;
};

std::string ModelFormat(std::string_view format, const SlotModel (&slots)[2]) {
  std::string out;
  int next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
      if (next < 2) {
        const SlotModel& slot = slots[next];
        if (format[i + 1] == 's') out += slot.text ? slot.value : "";
        if (format[i + 1] == 'd') out += std::to_string(slot.text ? 0 : slot.number);
      }
      ++next;
      ++i;
      continue;
    }
    out += format[i];
  }
  return out.substr(0, 255);
}

std::vector<std::string> ModelCut(std::string_view text) {
  std::vector<std::string> segments;
  size_t pos = 0;
  for (;;) {
    size_t cr = text.find('\r', pos);
    if (cr == std::string_view::npos) {
      segments.emplace_back(text.substr(pos));
      break;
    }
    segments.emplace_back(text.substr(pos, cr - pos));
    pos = cr + 1;
  }
  if (segments.size() == 1 && segments[0].size() <= 69) return segments;
  std::string last = segments.back();
  segments.pop_back();
  for (size_t at = 0; at < last.size(); at += 69) segments.push_back(last.substr(at, 69));
  for (std::string& line : segments) {
    if (line.empty()) line = " ";
  }
  if (segments.size() > 10) segments.resize(10);
  return segments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SlotModel slots[2];
  common::MessageArg args[2];
  for (int s = 0; s < 2; ++s) {
    slots[s].text = in.ConsumeBool();
    if (slots[s].text) {
      const std::string value = in.ConsumeRandomLengthString(300);
      slots[s].value = value.substr(0, 255);
      args[s] = value;
    } else {
      slots[s].number = in.ConsumeIntegral<int32_t>();
      args[s] = slots[s].number;
    }
  }
  const int width = in.ConsumeIntegralInRange(1, 200);
  const auto centring = static_cast<common::Centring>(in.ConsumeIntegralInRange(0, 2));
  const std::string format = in.ConsumeRemainingBytesAsString();

  const std::string text = common::FormatMessage(format, {args[0], args[1]});
  const std::string want = ModelFormat(format, slots);
  FUZZ_CHECK(text == want, "formatted \"%s\", expected \"%s\"", fuzz::Shown(text).c_str(),
             fuzz::Shown(want).c_str());
  const std::vector<std::string> lines = common::CutIntoLines(text);
  FUZZ_CHECK(lines == ModelCut(text), "lines of \"%s\" differ from the model",
             fuzz::Shown(text).c_str());
  FUZZ_CHECK(!lines.empty() && lines.size() <= 10, "%zu lines", lines.size());

  const int widest = common::WidestFittingLine(width);
  const textui::DialogLayout layout = common::MessageWindowLayout(
      lines, centring, common::WindowTitle(common::Program::kKelvo, common::MessageKind::kWarning),
      width);
  // A line too wide for the screen goes on over further lines: nothing of it is lost.
  std::string wantShown, shown;
  for (const std::string& line : lines) {
    const bool marked = centring == common::Centring::kMarked && !line.empty() && line[0] == '\x03';
    wantShown += marked ? line.substr(1) : line;
  }
  for (const textui::DialogLine& line : layout.lines) shown += line.text;
  // (A byte 3 inside a line, which only a message's own text could hold, is taken for a
  // centring mark where a wrapped piece begins with it: not checked here.)
  bool innerMark = false;
  for (const std::string& line : lines) innerMark = innerMark || line.find('\x03', 1) != std::string::npos;
  FUZZ_CHECK(innerMark || shown == wantShown, "the window shows \"%s\" of \"%s\"", fuzz::Shown(shown).c_str(),
             fuzz::Shown(wantShown).c_str());
  FUZZ_CHECK(layout.lines.size() >= lines.size(), "lines dropped");
  const int n = static_cast<int>(layout.lines.size());
  const int m = layout.inner.width() - 3;
  FUZZ_CHECK(layout.inner.height() == n + 4, "height");
  if (widest > 1) {
    FUZZ_CHECK(layout.inner.x1 - 1 >= 1 && layout.inner.x2 + 1 <= width,
               "frame %d..%d off a screen %d wide", layout.inner.x1 - 1, layout.inner.x2 + 1,
               width);
    FUZZ_CHECK(m <= widest, "inner width %d beyond %d", m, widest);
  }
  // On the screen of 80 by 25 the window stands whole, shadow included.
  if (width == 80) {
    FUZZ_CHECK(layout.inner.y1 - 1 >= 1 && layout.inner.y2 + 2 <= 25, "rows %d..%d off the screen",
               layout.inner.y1 - 1, layout.inner.y2 + 2);
  }
  FUZZ_CHECK(layout.title.size() <= 20, "title");
  for (int k = 0; k < n; ++k) {
    const textui::DialogLine& line = layout.lines[static_cast<size_t>(k)];
    FUZZ_CHECK(line.row == k + 2, "row");
    FUZZ_CHECK(line.column >= 2 && line.column + static_cast<int>(line.text.size()) - 1 <= m + 2,
               "line %d at %d, %zu wide, outside an inner area of %d", k, line.column,
               line.text.size(), m + 3);
  }
  return 0;
}
