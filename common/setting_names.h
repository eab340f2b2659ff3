#ifndef COMMON_SETTING_NAMES_H_
#define COMMON_SETTING_NAMES_H_

#include <string>
#include <string_view>

namespace common {

// Whether `key` (upper-cased) names a setting of either program: KELVO.CFG is shared, and
// each program passes over the other's keys without a word.
bool IsSettingName(std::string_view key);

// The setting name of either program nearest to `key` (upper-cased) by edit distance, when it
// is at most 2 and less than the key's length (a near miss, not a guess); empty otherwise.
// Among equally near names the first of the tables wins.
std::string NearestSettingName(std::string_view key);

// The words about line `lineNumber` of KELVO.CFG, whose key `key` (as written, trimmed) is no
// setting: "KELVO.CFG line 4: FORUMS= is not a setting; did you mean FORUM?". The key is named
// only when it is one short word (letters, digits, "_"; at most 8 characters), so that no text
// of a mistyped PASS line (a pass phrase with its "=" in the wrong place) is ever shown; the
// value never is.
std::string UnknownSettingWords(int lineNumber, std::string_view key);

}  // namespace common

#endif  // COMMON_SETTING_NAMES_H_
