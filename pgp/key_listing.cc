#include "pgp/key_listing.h"

#include <time.h>

#include <cstdio>
#include <map>

#include "pgp/dos_text.h"

namespace pgp {
namespace {

// Kelvo keeps this much of the text from column 30 on: a mark past it would never be seen.
constexpr size_t kUserIdFieldMax = 255;
// The most that marks take, blanks before them included: "(0x", 16 digits, a blank, the date,
// ")", a blank and the longest mark, all after a blank.
constexpr size_t kMarksMax = 1 + 3 + 16 + 1 + 10 + 1 + 1 + 19;

std::string DateOf(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm utc = {};
  gmtime_r(&when, &utc);
  char date[40];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  return date;
}

std::string PrimaryUserId(const KeyInfo& key) {
  return key.userIds.empty() ? std::string() : Utf8ToCp437(key.userIds[0]);
}

// The line up to the user id field: everything but the user id.
std::string LineHead(const KeyInfo& key) {
  // "%6u" keeps the "/" in column 10 for keys of up to six digits of bits.
  char head[64];
  std::snprintf(head, sizeof head, "pub%6u/%-6s %s", key.bits, ShortKeyId(key.keyId).c_str(),
                DateOf(key.created).c_str());
  return head;
}

std::string LineWith(const KeyInfo& key, const std::string& userIdField) {
  std::string line = LineHead(key);
  if (!userIdField.empty()) line += "  " + userIdField;
  return line;
}

// The user id field: the user id, cut where the marks would not fit, then the marks.
std::string UserIdField(const std::string& userId, const std::string& marks) {
  if (marks.empty()) return userId;
  const size_t room = kUserIdFieldMax - marks.size() - 1;
  if (userId.empty()) return marks;
  return userId.substr(0, room) + " " + marks;
}

}  // namespace

std::string ShortKeyId(std::string_view keyId) {
  return std::string(keyId.size() > 6 ? keyId.substr(keyId.size() - 6) : keyId);
}

const char* UnusableMark(const KeyInfo& key) {
  if (key.revoked) return "[revoked]";
  if (key.expired) return "[expired]";
  if (key.disabled) return "[disabled]";
  if (key.invalid) return "[invalid]";
  if (!key.canEncrypt) return "[no encryption key]";
  return nullptr;
}

std::string ListingLine(const KeyInfo& key) { return LineWith(key, PrimaryUserId(key)); }

std::string Listing(const std::vector<KeyInfo>& keys) {
  // How many keys show each user id, compared as Kelvo's key list compares them, over the part
  // that stays whatever the marks: two ids alike that far get the key id, and then differ.
  const auto compared = [](const std::string& userId) {
    return UpperCasedCp437(userId.substr(0, kUserIdFieldMax - kMarksMax));
  };
  std::vector<std::string> userIds;
  std::map<std::string, int> shown;
  for (const KeyInfo& key : keys) {
    userIds.push_back(PrimaryUserId(key));
    ++shown[compared(userIds.back())];
  }
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyInfo& key = keys[i];
    std::string marks;
    if (shown[compared(userIds[i])] > 1) {
      marks = "(0x" + key.keyId + " " + DateOf(key.created) + ")";
    }
    if (const char* mark = UnusableMark(key))
      marks += (marks.empty() ? "" : " ") + std::string(mark);
    out += LineWith(key, UserIdField(userIds[i], marks));
    out += "\r\n";
  }
  return out;
}

}  // namespace pgp
