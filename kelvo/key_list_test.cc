/*
 * Checks the ordered key list from single entries up to whole listings. Most tests fill a list
 * through Insert or Append, copy it out with EntriesOf and compare position by position, so that
 * the order of equal user ids counts as much as the entries themselves. Key ids serve as labels
 * that tell entries with equal user ids apart. InsertAll is also the yardstick for SortAsInserted,
 * which must give the same result as inserting one by one. The last tests read listings from real
 * files in a temporary directory, through TextFile and ReadKeyListing.
 */
#include "kelvo/key_list.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/env_block_testing.h"
#include "common/messages.h"
#include "common/settings.h"
#include "gtest/gtest.h"
#include "kelvo/key_cache.h"
#include "platform/test_support.h"
#include "platform/text_file.h"
#include "tests/fake_pgp.h"

namespace kelvo {
namespace {

using platform::testing_support::ReadFile;
using platform::testing_support::TempDir;
using platform::testing_support::WriteFile;

using Entries = std::vector<std::pair<std::string, std::string>>;  // user id, key id

// Copies the text out, since At returns views into the list's own storage; the result can then be
// compared after the list has changed or gone.
Entries EntriesOf(const KeyList& list) {
  Entries entries;
  for (int i = 0; i < list.count(); ++i) {
    entries.emplace_back(std::string(list.At(i).userId), std::string(list.At(i).keyId));
  }
  return entries;
}

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
// refused insertion the list is short, and the caller's comparison fails as well.
KeyList InsertAll(const Entries& entries) {
  KeyList list;
  for (const auto& [userId, keyId] : entries) {
    EXPECT_EQ(list.Insert(MakeKeyEntry(userId, keyId)), KeyListStatus::kOk);
  }
  return list;
}

TEST(KeyListTest, MakeKeyEntryCutsKeyIdToSixAndUserIdTo255) {
  const std::string longId(300, 'u');
  const KeyEntry entry = MakeKeyEntry(longId, "ABCDEFGH");
  EXPECT_EQ(entry.keyId, "ABCDEF");
  EXPECT_EQ(entry.userId, longId.substr(0, 255));
  // The cut entry also goes through the list, which keeps each length in one byte: 255 is the
  // largest user id length that fits there.
  KeyList list;
  ASSERT_EQ(list.Insert(MakeKeyEntry(longId, "ABCDEFGH")), KeyListStatus::kOk);
  EXPECT_EQ(list.At(0).userId.size(), 255u);
  EXPECT_EQ(list.At(0).keyId, "ABCDEF");
}

TEST(KeyListTest, InsertionKeepsOrderAndPutsLaterEqualsFirst) {
  const KeyList list = InsertAll({{"bob <b@x>", "B1"},
                                  {"Anna <a@x>", "A1"},
                                  {"", "N1"},
                                  {"ANNA <A@X>", "A2"},
                                  {"\x84rger", "U1"},  // a umlaut: after every A to Z
                                  {"anna <a@x>", "A3"},
                                  {"Anna", "P1"},
                                  {"", "N2"}});
  // The three spellings of "anna <a@x>" are equal once upper-cased, so they come out as A3, A2,
  // A1, the last inserted first. "Anna" is a prefix of them and stands in front, and the two empty
  // user ids come before everything.
  const Entries expected = {{"", "N2"},           {"", "N1"},           {"Anna", "P1"},
                            {"anna <a@x>", "A3"}, {"ANNA <A@X>", "A2"}, {"Anna <a@x>", "A1"},
                            {"bob <b@x>", "B1"},  {"\x84rger", "U1"}};
  EXPECT_EQ(EntriesOf(list), expected);
}

TEST(KeyListTest, SearchFindsFirstPositionNotLess) {
  // "anna" goes in after "Anna" and takes its place, so the positions are 0 empty, 1 and 2 the two
  // Annas, 3 Bob and 4 Carl. "ANNA" must then find 1, the first of its equals, while "Anne" passes
  // both and stops at 3.
  const KeyList list =
      InsertAll({{"", "1"}, {"Anna", "2"}, {"anna", "3"}, {"Bob", "4"}, {"Carl", "5"}});
  struct Case {
    const char* text;
    int position;
    bool found;
  };
  const Case cases[] = {
      {"", 0, true},      {"a", 1, false},     {"ANNA", 1, true}, {"annA", 1, true},
      {"Anne", 3, false}, {"b", 3, false},     {"BOB", 3, true},  {"Bobby", 4, false},
      {"carl", 4, true},  {"Carla", 5, false}, {"zz", 5, false},  {"\x80", 5, false},
  };
  for (const Case& c : cases) {
    const KeyList::SearchResult result = list.Search(c.text);
    EXPECT_EQ(result.position, c.position) << "\"" << c.text << "\"";
    EXPECT_EQ(result.found, c.found) << "\"" << c.text << "\"";
  }
  // In an empty list position 0 equals count(), so there is no entry to compare with, and even the
  // empty text must not count as found.
  const KeyList empty;
  EXPECT_EQ(empty.Search("x").position, 0);
  EXPECT_FALSE(empty.Search("").found);
}

TEST(KeyListTest, LimitGrowsByTwenty) {
  // The reserve grows when an entry finds no free position, not when the last one is taken: 20
  // entries leave the limit at 20, and the 21st raises it to 40.
  const std::pair<int, int> cases[] = {{0, 20}, {1, 20}, {20, 20}, {21, 40}, {40, 40}, {41, 60}};
  for (const auto& [count, limit] : cases) {
    KeyList inserted;
    KeyList appended;
    for (int i = 0; i < count; ++i) {
      // Both lists copy the text, so this string may end with each turn of the loop.
      const std::string id = "user " + std::to_string(i);
      ASSERT_EQ(inserted.Insert(MakeKeyEntry(id, "K")), KeyListStatus::kOk);
      ASSERT_EQ(appended.Append(MakeKeyEntry(id, "K")), KeyListStatus::kOk);
    }
    EXPECT_EQ(inserted.limit(), limit) << count << " entries";
    EXPECT_EQ(appended.limit(), limit) << count << " entries";
    EXPECT_EQ(inserted.delta(), 20);
  }
}

TEST(KeyListTest, HoldsAtMost16380AndReplacesNothing) {
  KeyList list;
  // Append takes the names as they come, with "k10" after "k9", so filling the list needs no
  // search. 16380 is 819 steps of 20, so the limit lands exactly on the maximum.
  for (int i = 0; i < kKeyListMax; ++i) {
    ASSERT_EQ(list.Append(MakeKeyEntry("k" + std::to_string(i), "ID")), KeyListStatus::kOk);
  }
  EXPECT_EQ(list.limit(), kKeyListMax);
  EXPECT_EQ(list.Insert(MakeKeyEntry("a", "X")), KeyListStatus::kFull);
  EXPECT_EQ(list.Append(MakeKeyEntry("a", "X")), KeyListStatus::kFull);
  EXPECT_EQ(list.count(), kKeyListMax);
  // "a" sorts before "k0", so a refused Insert that had still moved entries would show at position
  // 0.
  EXPECT_EQ(list.At(0).userId, "k0");
  EXPECT_EQ(list.At(kKeyListMax - 1).userId, "k16379");
}

TEST(KeyListTest, SortAsInsertedGivesExactlyTheInsertionOrder) {
  // Few distinct user ids, differing in case and in code page 437 letters, so that most
  // entries have equals; the key id tells each entry apart.
  const std::vector<std::string> names = {"",          "a",   "A",    "ab",   "AB", "aB ",
                                          "\x82t\x82", "ETE", "\x84", "\x8E", "b",  "\xA4",
                                          "\xA5",      "z",   "[",    "\x80"};
  // The fixed seed gives the same rounds on every run, so a failure can be repeated by its round
  // number. Counts run from 0 to 299, which lets empty lists occur too.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    Entries entries;
    const int count = static_cast<int>(random() % 300);
    for (int i = 0; i < count; ++i) {
      entries.emplace_back(names[random() % names.size()], std::to_string(i));
    }
    // The list built by Insert is the reference; the other gets the same entries in the same order
    // through Append and is sorted once at the end.
    const KeyList inserted = InsertAll(entries);
    KeyList sorted;
    for (const auto& [userId, keyId] : entries) {
      ASSERT_EQ(sorted.Append(MakeKeyEntry(userId, keyId)), KeyListStatus::kOk);
    }
    sorted.SortAsInserted();
    EXPECT_EQ(EntriesOf(sorted), EntriesOf(inserted)) << "round " << round;
    EXPECT_EQ(sorted.limit(), inserted.limit());
    EXPECT_TRUE(sorted.InOrder());
  }
}

TEST(KeyListTest, NoMemoryLeavesTheListAsItWas) {
  // In a new list the first allocation is the slots, the second the text.
  common::TestEnv env;
  for (int nth : {1, 2}) {
    // A new list each time holds no storage yet, so one Append has to make both allocations and
    // either can be made to fail.
    KeyList fresh(&env);
    env.failNth = nth;
    EXPECT_EQ(fresh.Append(MakeKeyEntry("x", "1")), KeyListStatus::kNoMemory) << nth;
    EXPECT_EQ(fresh.count(), 0);
    EXPECT_EQ(fresh.limit(), 20);
  }
  // The reserve is full: growing the slots fails, and the limit stays.
  KeyList list(&env);
  const std::string bs(200, 'b');  // 20 of them nearly fill the first 4096 bytes of text
  for (int i = 0; i < 20; ++i) ASSERT_EQ(list.Insert(MakeKeyEntry(bs, "1")), KeyListStatus::kOk);
  env.failNth = 1;
  EXPECT_EQ(list.Insert(MakeKeyEntry("a", "2")), KeyListStatus::kNoMemory);
  // The limit must change only together with the entry: it stays at 20 here, not at the 40 that a
  // successful insertion would have brought.
  EXPECT_EQ(list.count(), 20);
  EXPECT_EQ(list.limit(), 20);
  // Room in the reserve, but the text cannot grow.
  ASSERT_EQ(list.Insert(MakeKeyEntry("c", "3")), KeyListStatus::kOk);
  env.failNth = 1;
  // The text so far is 20 times 201 bytes plus 2 for "c" and its key id, 4022 in all. That leaves
  // 74 of 4096, too few for the 256 bytes of this entry.
  EXPECT_EQ(list.Insert(MakeKeyEntry(std::string(255, 'a'), "4")), KeyListStatus::kNoMemory);
  env.failNth = 0;
  ASSERT_EQ(list.count(), 21);
  EXPECT_EQ(list.limit(), 40);
  // The refused entry begins with "a" and would stand first, so finding the first "b" entry here
  // shows that no slot was moved for it.
  EXPECT_EQ(list.At(0).userId, bs);
  EXPECT_EQ(list.At(20).userId, "c");
}

TEST(KeyListTest, ParsesListingLines) {
  struct Case {
    const char* name;
    std::string line;
    bool isKey;
    std::string keyId, userId;
  };
  const std::string full = "pub  1024/3A8C1F 1995/04/01  Anna Berg <anna@berg.se>";
  // 29 characters come before the user id, so 226 more make a line of 255.
  const std::string longest = "pub  1024/LONGID 1995/04/01  " + std::string(226, 'x');
  // The lengths sit on both sides of each column limit: 10 and 11 characters for the start of the
  // key id, 16 for its end, 29 and 30 for the start of the user id.
  const Case cases[] = {
      {"full line", full, true, "3A8C1F", "Anna Berg <anna@berg.se>"},
      {"longest", longest, true, "LONGID", std::string(226, 'x')},
      {"bare pub", "pub", true, "", ""},
      {"10 characters", "pub  1024/", true, "", ""},
      {"11 characters", "pub  1024/A", true, "A", ""},
      {"16 characters", "pub  1024/ABCDEF", true, "ABCDEF", ""},
      {"29 characters", "pub  1024/ABCDEF 1995/04/01 .", true, "ABCDEF", ""},
      {"30 characters", "pub  1024/ABCDEF 1995/04/01 .X", true, "ABCDEF", "X"},
      {"NUL bytes", std::string("pub  1024/AB\0DEF 1995/04/01  A\0B", 32), true,
       std::string("AB\0DEF", 6), std::string("A\0B", 3)},
      {"upper case Pub", "Pub  1024/3A8C1F 1995/04/01  Anna", false, "", ""},
      {"blank first", " pub 1024/3A8C1F 1995/04/01  Anna", false, "", ""},
      {"secret key", "sec  1024/3A8C1F 1995/04/01  Anna", false, "", ""},
      {"further user id", "                             Anna <other@x>", false, "", ""},
      {"pu", "pu", false, "", ""},
      {"empty", "", false, "", ""},
  };
  for (const Case& c : cases) {
    // Preset so that a field left untouched by the parser differs from the empty text expected of
    // a short line.
    KeyEntry entry{"unset", "unset"};
    EXPECT_EQ(ParseListingLine(c.line, &entry), c.isKey) << c.name;
    // For a line that is no key only the return value is checked; what the entry then holds is
    // left open.
    if (!c.isKey) continue;
    EXPECT_EQ(entry.keyId, c.keyId) << c.name;
    EXPECT_EQ(entry.userId, c.userId) << c.name;
  }
}

TEST(KeyListTest, ReadsAListingFile) {
  TempDir dir;
  const std::string path = dir / "MAIL.IN";
  // This line has 329 characters, of which reading keeps 255, so 226 of the 300 letters reach the
  // user id.
  const std::string tooLong = "pub  1024/LONGLN 1995/04/01  " + std::string(300, 'y');
  WriteFile(path,
            "Key ring: 'pubring.pgp'\r\n"
            "Type bits/keyID    Date       User ID\r\n"
            "pub  1024/BBBBBB 1995/04/01  bob <b@x>\r\n"
            "                             Bob Second <b2@x>\r\n"
            "sec  1024/SSSSSS 1995/04/01  secret\r\n"
            "pub   512/A11111 1995/04/01  Anna\r\n"
            "pub   512/NONE\r\n" +
                std::string("pub   512/A22222 1995/04/01  ANNA\0x\r\n", 37) + tooLong +
                "\r\n"
                "pub   512/A44444 1995/04/01  anna\r\n"
                "3 matching keys found.\r\n"
                "\x1A"
                "pub   512/AFTER1 1995/04/01  after the end of the text\r\n");
  platform::TextFile listing;
  ASSERT_EQ(listing.OpenRead(path), 0);
  KeyList list;
  ASSERT_EQ(ReadKeyListing(&listing, &list), KeyListStatus::kOk);
  // The 0x1A ends the text, so AFTER1 is missing. "ANNA" with a NUL and "x" behind it is longer
  // than "Anna" and follows it, which shows that the NUL does not end the user id.
  const Entries expected = {
      {"", "NONE"},
      {"anna", "A44444"},
      {"Anna", "A11111"},
      {std::string("ANNA\0x", 6), "A22222"},
      {"bob <b@x>", "BBBBBB"},
      {std::string(226, 'y'), "LONGLN"},
  };
  EXPECT_EQ(EntriesOf(list), expected);
}

TEST(KeyListTest, ListingOfMoreThanTheMostKeysIsRefused) {
  TempDir dir;
  const std::string path = dir / "MAIL.IN";
  std::string text;
  // The loop includes kKeyListMax itself and so writes 16381 keys, one more than the list holds.
  for (int i = 0; i <= kKeyListMax; ++i) text += "pub  1024/ABCDEF 1995/04/01  u\r\n";
  WriteFile(path, text);
  platform::TextFile listing;
  ASSERT_EQ(listing.OpenRead(path), 0);
  KeyList list;
  EXPECT_EQ(ReadKeyListing(&listing, &list), KeyListStatus::kFull);
}

}  // namespace
}  // namespace kelvo
