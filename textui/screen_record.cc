/*
 * Turns screens and beeps into lines of text and reads such text back into entries. A screen is
 * written as a header with its size, then its character rows, then its attribute rows, and
 * ParseRecord expects them in that order from a LineReader, whose line count Fail puts before each
 * message. An entry is appended only once it has been read to its end, so a fault leaves just the
 * complete entries before it.
 */
#include "textui/screen_record.h"

#include <charconv>

#include "textui/cp437.h"

namespace textui {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Lower-case digits are read too, though FormatScreenRecord writes upper case; -1 marks any other
// character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Splits "word a b c" into its blank-separated numbers after `word`; false unless exactly
// `count` decimal numbers follow.
bool ParseNumbers(std::string_view line, std::string_view word, int count, int* out) {
  if (line.substr(0, word.size()) != word) return false;
  std::string_view rest = line.substr(word.size());
  for (int k = 0; k < count; ++k) {
    // The blank required here also refuses longer words: "beeps 1 2" leaves "s 1 2" after the word
    // "beep".
    if (rest.empty() || rest[0] != ' ') return false;
    rest.remove_prefix(1);
    // from_chars skips no blanks and reports overflow, so a doubled blank or a number too large
    // for int fails. It does take a minus sign, so ranges are left to the caller.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out[k]);
    if (ec != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  return rest.empty();
}

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view* line) {
    // A final LF gives no extra empty line: after the "a" of "a\n" the position is 2, the size of
    // the text. A last line without LF is still returned.
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    // Goes up only when there is a line, so a missing row is reported under the number of the last
    // line read.
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

bool Fail(const LineReader& reader, const std::string& what, std::string* error) {
  if (error != nullptr) *error = "line " + std::to_string(reader.number()) + ": " + what;
  return false;
}

}  // namespace

std::string RowText(const Screen& screen, int y) {
  std::string row;
  for (int x = 1; x <= screen.width(); ++x) row.push_back(static_cast<char>(screen.At(x, y).ch));
  return row;
}

std::string RowGlyphs(const Screen& screen, int y) { return Cp437ToUtf8(RowText(screen, y)); }

std::string FormatScreenRecord(int number, const Screen& screen) {
  std::string out = "screen " + std::to_string(number) + " " + std::to_string(screen.width()) +
                    " " + std::to_string(screen.height()) + "\n";
  for (int y = 1; y <= screen.height(); ++y) out += RowGlyphs(screen, y) + "\n";
  for (int y = 1; y <= screen.height(); ++y) {
    for (int x = 1; x <= screen.width(); ++x) {
      uint8_t attr = screen.At(x, y).attr;
      // The high four bits come first: attribute 0x1E is written as "1E".
      out.push_back(kHex[attr >> 4]);
      out.push_back(kHex[attr & 0x0F]);
    }
    out.push_back('\n');
  }
  return out;
}

std::string FormatBeepRecord(int hertz, int milliseconds) {
  return "beep " + std::to_string(hertz) + " " + std::to_string(milliseconds) + "\n";
}

bool ParseRecord(std::string_view text, std::vector<RecordEntry>* entries, std::string* error) {
  entries->clear();
  LineReader reader(text);
  std::string_view line;
  while (reader.Next(&line)) {
    int numbers[3];
    // A failed try may already have written some of the numbers; the try for "screen" below sets
    // all three before it succeeds.
    if (ParseNumbers(line, "beep", 2, numbers)) {
      RecordEntry beep;
      beep.kind = RecordEntry::Kind::kBeep;
      beep.hertz = numbers[0];
      beep.milliseconds = numbers[1];
      entries->push_back(std::move(beep));
      continue;
    }
    if (!ParseNumbers(line, "screen", 3, numbers))
      return Fail(reader, "expected \"screen N W H\" or \"beep HERTZ MILLISECONDS\"", error);
    const int width = numbers[1], height = numbers[2];
    // Checked before the Screen is built, since its constructor multiplies the two as ints and
    // allocates that many cells; the limits allow at most 1,000,000.
    if (width < 1 || height < 1 || width > 1000 || height > 1000)
      return Fail(reader, "screen size out of range", error);
    RecordEntry entry;
    entry.number = numbers[0];
    entry.screen = Screen(width, height);
    for (int y = 1; y <= height; ++y) {
      if (!reader.Next(&line)) return Fail(reader, "character row missing", error);
      // A byte offset, while `x` counts glyphs. The two drift apart once a glyph takes several
      // bytes, so the row's length can't be checked from line.size() up front; bytes left after
      // the last column mean extra glyphs.
      size_t pos = 0;
      for (int x = 1; x <= width; ++x) {
        char32_t glyph;
        if (!NextUtf8(line, &pos, &glyph)) return Fail(reader, "character row too short", error);
        int b = Cp437FromGlyph(glyph);
        if (b < 0) return Fail(reader, "character outside code page 437", error);
        entry.screen.At(x, y).ch = static_cast<uint8_t>(b);
      }
      if (pos != line.size()) return Fail(reader, "character row too long", error);
    }
    for (int y = 1; y <= height; ++y) {
      if (!reader.Next(&line)) return Fail(reader, "attribute row missing", error);
      // The exact length keeps the indexing below inside the line.
      if (line.size() != static_cast<size_t>(2 * width))
        return Fail(reader, "attribute row of the wrong length", error);
      for (int x = 1; x <= width; ++x) {
        // Column 3 reads characters 4 and 5 of the line; the digits "1E" give 1 * 16 + 14 = 0x1E.
        int high = HexValue(line[static_cast<size_t>(2 * x - 2)]);
        int low = HexValue(line[static_cast<size_t>(2 * x - 1)]);
        if (high < 0 || low < 0) return Fail(reader, "attribute not in hex", error);
        entry.screen.At(x, y).attr = static_cast<uint8_t>(high * 16 + low);
      }
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

}  // namespace textui
