/*
 * Compares the listing's text with whole expected strings, so a shifted column, a missing mark or
 * a changed line end shows up as a difference. Bare lines are checked through ListingLine; Listing
 * is then checked for line ends, for the marks of unusable keys and for the ids and dates that
 * tell apart keys sharing a user id. Keys are built in memory by small helpers, and a key that
 * should carry no mark needs canEncrypt set after Key has made it.
 */
#include "pgp/key_listing.h"

#include <gtest/gtest.h>

namespace pgp {
namespace {

// Fills only the fields a bare line is made from. The status flags and canEncrypt keep KeyInfo's
// defaults, which affect the marks of Listing but not ListingLine.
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

// The bits grow leftwards from column 9: 255 fills columns 7 to 9, 4096 fills 6 to 9 and 16384
// fills 5 to 9, so the slash and all after it stay in place.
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
    // Offset 9 in the string is column 10 of the layout.
    EXPECT_EQ(line.substr(9, 1), "/") << c.name;
  }
}

TEST(KeyListingTest, ListingIsDosText) {
  std::vector<KeyInfo> keys = {Key(255, "AAAAAAAAAA111111", kCreated, {"A"}),
                               Key(255, "BBBBBBBBBB222222", 0, {"B"})};
  // Otherwise the expected lines would have to end in "[no encryption key]".
  for (KeyInfo& key : keys) key.canEncrypt = true;
  EXPECT_EQ(Listing(keys),
            "pub   255/111111 2026/12/22  A\r\n"
            "pub   255/222222 1970/01/01  B\r\n");
  // No keys means no text at all, not a lone line end.
  EXPECT_EQ(Listing({}), "");
}

KeyInfo Usable(KeyInfo key) {
  key.canEncrypt = true;
  return key;
}

TEST(KeyListingTest, MarksKeysThatCannotBeEncryptedToAndKeysThatLookAlike) {
  // These are 29 characters, so a field appended to them starts in column 30. That holds for the
  // key without a user id too: its mark still starts there, although its ListingLine ends at the
  // date.
  const std::string head = "pub   255/222222 2026/12/22  ";
  const KeyInfo bob = Usable(Key(255, "1111111111222222", kCreated, {"Bob <bob@example.org>"}));
  KeyInfo revoked = bob, expired = bob, disabled = bob, invalid = bob, signOnly = bob;
  revoked.revoked = expired.expired = disabled.disabled = invalid.invalid = true;
  signOnly.canEncrypt = false;
  // Two reasons hold for this key, and only the earlier one may be shown.
  KeyInfo revokedAndSignOnly = revoked;
  revokedAndSignOnly.canEncrypt = false;
  KeyInfo noUserId = Key(255, "1111111111222222", kCreated, {});
  // Longer than the 255 characters of the field. The mark takes 19 and its blank 1, so 235 of the
  // 300 remain.
  const std::string longId(300, 'x');
  const struct {
    const char* name;
    KeyInfo key;
    std::string field;  // from column 30
  } alone[] = {
      {"usable", bob, "Bob <bob@example.org>"},
      {"revoked", revoked, "Bob <bob@example.org> [revoked]"},
      {"expired", expired, "Bob <bob@example.org> [expired]"},
      {"disabled", disabled, "Bob <bob@example.org> [disabled]"},
      {"invalid", invalid, "Bob <bob@example.org> [invalid]"},
      {"sign only", signOnly, "Bob <bob@example.org> [no encryption key]"},
      {"the first reason only", revokedAndSignOnly, "Bob <bob@example.org> [revoked]"},
      {"no user id", noUserId, "[no encryption key]"},
      {"long user id", Key(255, "1111111111222222", kCreated, {longId}),
       std::string(235, 'x') + " [no encryption key]"},
  };
  for (const auto& c : alone) {
    EXPECT_EQ(Listing({c.key}), head + c.field + "\r\n") << c.name;
  }

  // Two keys with one user id, as an impostor makes them; upper-cased as code page 437.
  const struct {
    const char* name;
    std::vector<std::string> userIds;
    std::vector<std::string> fields;
  } pairs[] = {
      {"equal",
       {"Bob Baker <bob@example.org>", "Bob Baker <bob@example.org>"},
       {"Bob Baker <bob@example.org> (0xAAAAAAAAAA222222 2026/12/22)",
        "Bob Baker <bob@example.org> (0xBBBBBBBBBB333333 1970/01/01) [revoked]"}},
      {"equal but for case",
       {"J\xc3\xbcrgen <J@EXAMPLE.ORG>", "J\xc3\x9cRGEN <j@example.org>"},
       {"J\x81rgen <J@EXAMPLE.ORG> (0xAAAAAAAAAA222222 2026/12/22)",
        "J\x9aRGEN <j@example.org> (0xBBBBBBBBBB333333 1970/01/01) [revoked]"}},
      {"different",
       {"Bob <bob@example.org>", "Bob <bob@example.net>"},
       {"Bob <bob@example.org>", "Bob <bob@example.net> [revoked]"}},
      {"alike where the marks cut them",
       {std::string(240, 'x') + "a", std::string(240, 'x') + "b"},
       {std::string(255 - 32, 'x') + " (0xAAAAAAAAAA222222 2026/12/22)",
        std::string(255 - 42, 'x') + " (0xBBBBBBBBBB333333 1970/01/01) [revoked]"}},
  };
  // In the last pair the differing letters come after 240 equal ones, so the cut would remove them
  // and the keys must count as alike. The id and date with their blank take 32 characters, leaving
  // 223 for the first user id; " [revoked]" takes 10 more, leaving 213 for the second.
  for (const auto& c : pairs) {
    KeyInfo first = Usable(Key(255, "AAAAAAAAAA222222", kCreated, {c.userIds[0]}));
    KeyInfo second = Usable(Key(255, "BBBBBBBBBB333333", 0, {c.userIds[1]}));
    // Only the second key is revoked, which fixes the order of the marks: id and date first, then
    // the reason.
    second.revoked = true;
    const std::string listing = Listing({first, second});
    EXPECT_EQ(listing,
              head + c.fields[0] + "\r\npub   255/333333 1970/01/01  " + c.fields[1] + "\r\n")
        << c.name;
    // Measures the expected strings, which stand for the real fields through the comparison above.
    for (const std::string& field : c.fields) EXPECT_LE(field.size(), 255u) << c.name;
  }
}

}  // namespace
}  // namespace pgp
