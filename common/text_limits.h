#ifndef COMMON_TEXT_LIMITS_H_
#define COMMON_TEXT_LIMITS_H_

#include <string>
#include <string_view>

namespace common {

// Texts hold at most 255 characters and paths at most 79; a longer value is cut wherever it
// is stored.
inline constexpr size_t kMaxText = 255;
inline constexpr size_t kMaxPath = 79;

inline std::string CutText(std::string_view text, size_t max = kMaxText) {
  return std::string(text.substr(0, max));
}

// A path that remembers whether it had to be cut to 79 characters. A cut path no longer names
// its file: nothing is ever created, truncated, renamed or deleted under it.
struct DosPath {
  std::string text;
  bool cut = false;
};

inline DosPath MakePath(std::string_view full) {
  return DosPath{CutText(full, kMaxPath), full.size() > kMaxPath};
}

}  // namespace common

#endif  // COMMON_TEXT_LIMITS_H_
