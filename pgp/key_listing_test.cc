#include "pgp/key_listing.h"

#include <gtest/gtest.h>

namespace pgp {
namespace {

KeyInfo Key(unsigned bits, const char* keyId, int64_t created, std::vector<std::string> uids) {
  KeyInfo key;
  key.bits = bits;
  key.keyId = keyId;
  key.created = created;
  key.userIds = std::move(uids);
  return key;
}

// 2026/12/22 12:00 UTC
constexpr int64_t kCreated = 1797940800;

TEST(KeyListingTest, LinesKeepTheOldColumns) {
  const struct {
    const char* name;
    KeyInfo key;
    std::string line;
  } cases[] = {
      {"ed25519", Key(255, "37DFA723FFF2547B", kCreated, {"Alice Example <alice@example.org>"}),
       "pub   255/F2547B 2026/12/22  Alice Example <alice@example.org>"},
      {"four digits of bits", Key(4096, "00000000000A0B0C", kCreated, {"Bob"}),
       "pub  4096/0A0B0C 2026/12/22  Bob"},
      {"five digits of bits", Key(16384, "00000000000A0B0C", kCreated, {"Big"}),
       "pub 16384/0A0B0C 2026/12/22  Big"},
      {"only the primary user id", Key(255, "1111111111222222", kCreated, {"First", "Second"}),
       "pub   255/222222 2026/12/22  First"},
      {"user id in code page 437", Key(255, "1111111111222222", kCreated, {"J\xc3\xbcrgen"}),
       "pub   255/222222 2026/12/22  J\x81rgen"},
      {"no user id", Key(255, "1111111111222222", kCreated, {}), "pub   255/222222 2026/12/22"},
  };
  for (const auto& c : cases) {
    const std::string line = ListingLine(c.key);
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(line.substr(9, 1), "/") << c.name;
  }
}

TEST(KeyListingTest, ListingIsDosText) {
  const std::vector<KeyInfo> keys = {Key(255, "AAAAAAAAAA111111", kCreated, {"A"}),
                                     Key(255, "BBBBBBBBBB222222", 0, {"B"})};
  EXPECT_EQ(Listing(keys),
            "pub   255/111111 2026/12/22  A\r\n"
            "pub   255/222222 1970/01/01  B\r\n");
  EXPECT_EQ(Listing({}), "");
}

}  // namespace
}  // namespace pgp
