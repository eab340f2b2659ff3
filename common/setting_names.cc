/*
 * Checks configuration keys against a fixed list of names and words the complaint about an unknown
 * one. UnknownSettingWords first decides whether the key may be shown, then has NearestSettingName
 * look for a close name by edit distance. IsSettingName and the distance both tell upper from
 * lower case, so the key is upper-cased before the search.
 */
#include "common/setting_names.h"

#include <algorithm>
#include <array>
#include <vector>

namespace common {
namespace {

// Kelvo's keys, then Dravo's own.
constexpr std::array<std::string_view, 15> kSettingNames = {
    "PROG", "SIGO",  "PRIV",   "SIGP",  "TARNO",  "TEMP", "USER",  "PASS",
    "BAK",  "DEBUG", "OUTBOX", "FORUM", "DECODE", "LIST", "APPEND"};

constexpr size_t kLongestShownKey = 8;
constexpr size_t kFarthest = 2;

// Levenshtein's distance: insertions, deletions and substitutions of one character.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table is enough: row[j] is the distance between the first i characters of a and
  // the first j of b, and diagonal keeps the previous row's value at j - 1, which has been
  // overwritten by then.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsShownKey(std::string_view key) {
  if (key.empty() || key.size() > kLongestShownKey) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool IsSettingName(std::string_view key) {
  return std::find(kSettingNames.begin(), kSettingNames.end(), key) != kSettingNames.end();
}

std::string NearestSettingName(std::string_view key) {
  std::string_view nearest;
  // Starts one past the limit, so only a distance of 2 or less is taken; on a tie the earlier name
  // stays.
  size_t best = kFarthest + 1;
  for (std::string_view name : kSettingNames) {
    const size_t distance = EditDistance(key, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  // A suggestion must need fewer edits than the key has characters: "PAS" is 1 from "PASS" and
  // passes, but "AB" is 2 from "BAK" and gets none.
  if (best > kFarthest || best >= key.size()) return {};
  return std::string(nearest);
}

std::string UnknownSettingWords(int lineNumber, std::string_view key) {
  std::string words = "KELVO.CFG line " + std::to_string(lineNumber);
  if (!IsShownKey(key)) return words + " is not a setting";
  words += ": " + std::string(key) + "= is not a setting";
  const std::string nearest = NearestSettingName(UpperAscii(key));
  if (!nearest.empty()) words += "; did you mean " + nearest + "?";
  return words;
}

}  // namespace common
