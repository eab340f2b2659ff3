#ifndef FUZZ_TEXT_MODEL_H_
#define FUZZ_TEXT_MODEL_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace fuzz {

// Where the text of `bytes` ends: at the first 0x1A, or with `strayEofIsText` at the first
// 0x1A that only 0x1A, CR and LF bytes follow (the end of the bytes when there is none).
inline size_t DosTextEnd(std::string_view bytes, bool strayEofIsText = false) {
  if (!strayEofIsText) return std::min(bytes.find('\x1A'), bytes.size());
  size_t tail = bytes.find_last_not_of(std::string_view("\x1A\r\n", 3));
  tail = tail == std::string_view::npos ? 0 : tail + 1;
  return std::min(bytes.find('\x1A', tail), bytes.size());
}

// The lines of a DOS text file as the rules give them, written out plainly: 0x1A ends the
// text (see DosTextEnd); a line ends at CR (with `lineFeedEnds` also at LF), an LF right after
// a CR belonging to the line end; a line keeps its first 255 characters, or with
// `splitLongLines` is read in pieces of 255, or with `keepLongLines` is kept whole.
inline std::vector<std::string> DosLines(std::string_view bytes,
                                         platform::TextFile::LineRules rules = {}) {
  std::string_view text = bytes.substr(0, DosTextEnd(bytes, rules.strayEofIsText));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(rules.lineFeedEnds ? "\r\n" : "\r", pos);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, end - pos);
      pos = end + 1;
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (rules.keepLongLines) {
      lines.emplace_back(line);
      continue;
    }
    if (!rules.splitLongLines || line.size() <= 255) {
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
