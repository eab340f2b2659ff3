#include "pgp/key_listing.h"

#include <time.h>

#include <cstdio>

#include "pgp/dos_text.h"

namespace pgp {

std::string ShortKeyId(std::string_view keyId) {
  return std::string(keyId.size() > 6 ? keyId.substr(keyId.size() - 6) : keyId);
}

std::string ListingLine(const KeyInfo& key) {
  const time_t created = static_cast<time_t>(key.created);
  struct tm utc = {};
  gmtime_r(&created, &utc);
  // "%6u" keeps the "/" in column 10 for keys of up to six digits of bits.
  char head[64];
  std::snprintf(head, sizeof head, "pub%6u/%-6s %04d/%02d/%02d", key.bits,
                ShortKeyId(key.keyId).c_str(), utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  std::string line(head);
  if (!key.userIds.empty() && !key.userIds[0].empty()) {
    line += "  ";
    line += Utf8ToCp437(key.userIds[0]);
  }
  return line;
}

std::string Listing(const std::vector<KeyInfo>& keys) {
  std::string out;
  for (const KeyInfo& key : keys) {
    out += ListingLine(key);
    out += "\r\n";
  }
  return out;
}

}  // namespace pgp
