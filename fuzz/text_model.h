#ifndef FUZZ_TEXT_MODEL_H_
#define FUZZ_TEXT_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The lines of a DOS text file as the rules give them, written out plainly: 0x1A ends the
// text; a line ends at CR (with `lineFeedEnds` also at LF), an LF right after a CR belonging
// to the line end; a line keeps its first 255 characters, or with `splitLongLines` is read in
// pieces of 255.
inline std::vector<std::string> DosLines(std::string_view bytes, bool lineFeedEnds = false,
                                         bool splitLongLines = false) {
  std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(lineFeedEnds ? "\r\n" : "\r", pos);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, end - pos);
      pos = end + 1;
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (!splitLongLines || line.size() <= 255) {
      lines.emplace_back(line.substr(0, 255));
      continue;
    }
    for (size_t piece = 0; piece < line.size(); piece += 255) {
      lines.emplace_back(line.substr(piece, 255));
    }
  }
  return lines;
}

}  // namespace fuzz

#endif  // FUZZ_TEXT_MODEL_H_
