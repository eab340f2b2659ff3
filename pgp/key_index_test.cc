/*
 * Tests the index as a round trip: keys are formatted under one stamp and then looked up by the
 * last digits of their ids, with the same stamp, with altered stamps and with a truncated or empty
 * text. A second test takes stamps of a real file before and after it is replaced by a rename.
 */
#include "pgp/key_index.h"

#include <gtest/gtest.h>

#include "pgp/test_support.h"

namespace pgp {
namespace {

// The fingerprint ends in the key id, so the expected results can be read off the ids.
KeyInfo Key(const char* keyId, bool canEncrypt = true) {
  KeyInfo key;
  key.keyId = keyId;
  key.fingerprint = std::string("FFFFFFFFFFFFFFFFFFFFFFFF") + keyId;
  key.canEncrypt = canEncrypt;
  return key;
}

TEST(KeyIndexTest, NamesTheOneUsableKeyWhileTheRingIsUnchanged) {
  const RingStamp stamp{1, 2, 3, 4, 5};
  const std::vector<KeyInfo> keys = {Key("1111111111F2547B"), Key("2222222222ABCDEF"),
                                     Key("3333333333AAAAAA"), Key("4444444444AAAAAA"),
                                     Key("5555555555BBBBBB", false)};
  const std::string index = FormatKeyIndex(stamp, keys);
  EXPECT_EQ(LookUpRecipient(index, stamp, "F2547B"),
            std::optional<std::string>("FFFFFFFFFFFFFFFFFFFFFFFF1111111111F2547B"));
  EXPECT_EQ(LookUpRecipient(index, stamp, "22ABCDEF"),
            std::optional<std::string>("FFFFFFFFFFFFFFFFFFFFFFFF2222222222ABCDEF"));
  // Everything else is left to a full listing.
  EXPECT_EQ(LookUpRecipient(index, stamp, "123456"), std::nullopt) << "no key";
  // Both 3333333333AAAAAA and 4444444444AAAAAA end this way; one more digit, as in "3AAAAAA",
  // would tell them apart.
  EXPECT_EQ(LookUpRecipient(index, stamp, "AAAAAA"), std::nullopt) << "two keys";
  EXPECT_EQ(LookUpRecipient(index, stamp, "BBBBBB"), std::nullopt) << "cannot encrypt";
  // Each stamp differs from the original in one field, so a field left out of the comparison would
  // show.
  for (RingStamp other :
       {RingStamp{9, 2, 3, 4, 5}, RingStamp{1, 9, 3, 4, 5}, RingStamp{1, 2, 9, 4, 5},
        RingStamp{1, 2, 3, 9, 5}, RingStamp{1, 2, 3, 4, 9}}) {
    EXPECT_EQ(LookUpRecipient(index, other, "F2547B"), std::nullopt) << "another ring";
  }
  // The cut keeps the header, the stamp and the whole line of the key looked up; only the missing
  // "end" makes the lookup fail.
  const std::string cut = index.substr(0, index.find("2222222222ABCDEF"));
  EXPECT_EQ(LookUpRecipient(cut, stamp, "F2547B"), std::nullopt) << "cut short";
  EXPECT_EQ(LookUpRecipient("", stamp, "F2547B"), std::nullopt) << "empty";
}

TEST(KeyIndexTest, StampFollowsTheFile) {
  testing_support::TempDir dir;
  const std::string ring = dir / "PUBRING.PGP";
  RingStamp first, same, replaced;
  EXPECT_FALSE(StampOf(ring, &first).ok());
  testing_support::WriteFile(ring, "one");
  ASSERT_TRUE(StampOf(ring, &first).ok());
  ASSERT_TRUE(StampOf(ring, &same).ok());
  EXPECT_EQ(first, same);
  // GnuPG writes a new file and renames it over the ring.
  testing_support::WriteFile(dir / "new", "two");
  ASSERT_EQ(rename((dir / "new").c_str(), ring.c_str()), 0);
  ASSERT_TRUE(StampOf(ring, &replaced).ok());
  // Both texts have three bytes, so size alone cannot tell the files apart; they existed side by
  // side before the rename, so their inodes differ.
  EXPECT_FALSE(first == replaced);
}

}  // namespace
}  // namespace pgp
