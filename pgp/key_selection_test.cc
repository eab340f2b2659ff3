/*
 * Runs both key searches over small key rings built in memory and compares positions and full
 * error messages. The recipient tests cover unique, missing and ambiguous digits and then keys
 * that cannot encrypt; the signer tests cover matching by part of a user id and the way unusable
 * keys are passed over. Key makes a fully able key, and each test then takes abilities away.
 */
#include "pgp/key_selection.h"

#include <gtest/gtest.h>

namespace pgp {
namespace {

// The fingerprint ends with the key id, so the expected messages can be read off the ids given
// here.
KeyInfo Key(const char* keyId, std::vector<std::string> uids) {
  KeyInfo key;
  key.keyId = keyId;
  key.fingerprint = std::string("FFFFFFFFFFFFFFFFFFFFFFFF") + keyId;
  key.userIds = std::move(uids);
  key.canEncrypt = true;
  key.canSign = true;
  return key;
}

TEST(KeySelectionTest, RecipientIsTheOneKeyEndingWithTheDigits) {
  std::vector<KeyInfo> keys = {Key("1111111111F2547B", {"Alice"}),
                               Key("2222222222ABCDEF", {"Bob"})};
  // Starts at a position no key has, so a search that succeeded without storing its result would
  // be noticed.
  size_t index = 99;
  ASSERT_TRUE(FindRecipient(keys, "F2547B", &index).ok());
  EXPECT_EQ(index, 0u);
  // Any number of digits works, not just the six of the listing.
  ASSERT_TRUE(FindRecipient(keys, "22ABCDEF", &index).ok());
  EXPECT_EQ(index, 1u);

  Status none = FindRecipient(keys, "123456", &index);
  EXPECT_EQ(none.message(), "no key 0x123456 on the key ring");

  keys.push_back(Key("3333333333F2547B", {"Mallory"}));
  // Revoking the second match does not settle the choice: both keys still count, and the digits
  // stay ambiguous.
  keys.back().revoked = true;
  Status two = FindRecipient(keys, "F2547B", &index);
  EXPECT_EQ(
      two.message(),
      "2 keys on the key ring have the id 0xF2547B: FFFFFFFFFFFFFFFFFFFFFFFF1111111111F2547B, "
      "FFFFFFFFFFFFFFFFFFFFFFFF3333333333F2547B");
  // Digits that tell them apart.
  ASSERT_TRUE(FindRecipient(keys, "1111F2547B", &index).ok());
  EXPECT_EQ(index, 0u);
}

TEST(KeySelectionTest, RecipientMustBeAbleToEncrypt) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*spoil)(KeyInfo&);
    const char* message;
  } cases[] = {
      {"revoked", [](KeyInfo& k) { k.revoked = true; },
       "the key 0xF2547B (Alice) cannot encrypt: it is revoked"},
      {"expired", [](KeyInfo& k) { k.expired = true; },
       "the key 0xF2547B (Alice) cannot encrypt: it has expired"},
      {"disabled", [](KeyInfo& k) { k.disabled = true; },
       "the key 0xF2547B (Alice) cannot encrypt: it is disabled"},
      {"signing only", [](KeyInfo& k) { k.canEncrypt = false; },
       "the key 0xF2547B (Alice) has no key for encryption"},
  };
  for (const auto& c : cases) {
    std::vector<KeyInfo> keys = {Key("1111111111F2547B", {"Alice"})};
    // Each case starts from a fresh able key, so exactly one thing is wrong with it.
    c.spoil(keys[0]);
    size_t index = 0;
    EXPECT_EQ(FindRecipient(keys, "F2547B", &index).message(), c.message) << c.name;
  }
}

TEST(KeySelectionTest, SignerIsFoundByAPartOfAUserId) {
  const std::vector<KeyInfo> keys = {
      Key("1111111111111111", {"Alice Example <alice@example.org>"}),
      Key("2222222222222222",
          {"Bob <bob@example.org>", "J\xc3\xbcrgen B\xc3\xb6hm <jb@example.org>"}),
  };
  const struct {
    const char* user;
    size_t index;
  } found[] = {
      {"Alice", 0},
      {"ALICE EXAMPLE", 0},
      {"alice@", 0},
      {"bob@EXAMPLE", 1},
      {"J\xc3\xbcrgen", 1},      // UTF-8, as typed on a POSIX terminal
      {"j\x81rgen b\x94hm", 1},  // code page 437, as in KELVO.CFG
  };
  for (const auto& c : found) {
    size_t index = 99;
    const Status status = FindSigner(keys, c.user, &index);
    ASSERT_TRUE(status.ok()) << c.user << ": " << status.message();
    EXPECT_EQ(index, c.index) << c.user;
  }
  size_t index = 0;
  EXPECT_EQ(FindSigner(keys, "Carol", &index).message(),
            "no secret key with a user id holding \"Carol\"");
  // Both user ids of the second key hold this text, yet the key is counted once and described by
  // its first user id.
  EXPECT_EQ(FindSigner(keys, "example.org", &index).message(),
            "-u \"example.org\" matches 2 secret keys: 0x111111 (Alice Example "
            "<alice@example.org>), 0x222222 (Bob <bob@example.org>)");
}

TEST(KeySelectionTest, SignerMustBeAbleToSign) {
  std::vector<KeyInfo> keys = {Key("1111111111111111", {"Alice"}),
                               Key("2222222222222222", {"Alice Old"})};
  keys[1].expired = true;
  size_t index = 99;
  // The expired key does not make "Alice" ambiguous.
  ASSERT_TRUE(FindSigner(keys, "alice", &index).ok());
  EXPECT_EQ(index, 0u);
  // "Old" matches the expired key alone, so that key's reason is reported instead of a plain "no
  // secret key".
  EXPECT_EQ(FindSigner(keys, "Old", &index).message(),
            "the secret key 0x222222 (Alice Old) cannot sign: it has expired");
  keys[0].canSign = false;
  // Now neither match can sign. The message names the second key because the last unusable match
  // is the one kept.
  EXPECT_EQ(FindSigner(keys, "Alice", &index).message(),
            "the secret key 0x222222 (Alice Old) cannot sign: it has expired");
}

}  // namespace
}  // namespace pgp
