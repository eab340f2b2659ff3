/*
 * Tests the cache file from both sides: the bytes WriteKeyCache puts on disk, what ReadKeyCache
 * accepts or refuses, and when KeyCacheIsCurrent lets a cache stand. Word, Header and Record build
 * files by hand, apart from the writer, so a mistake shared by writer and reader still shows;
 * ListOf builds lists through Insert. Injected platform faults reach the failing paths.
 */
#include "kelvo/key_cache.h"

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "common/env_block_testing.h"
#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/file_ops.h"
#include "platform/test_support.h"

namespace kelvo {
namespace {

using platform::testing_support::FaultsCleared;
using platform::testing_support::ReadFile;
using platform::testing_support::TempDir;
using platform::testing_support::WriteFile;

// Low byte first, as in the file: 9001 is 0x2329 and gives 0x29, 0x23. Takes 0 to 65535.
std::string Word(int value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// One entry record, written out by hand.
std::string Record(const std::string& userId, const std::string& keyId) {
  // `keyId` may have at most 6 characters: with more, the padding length would wrap round and the
  // string constructor throw.
  return Word(9003) + static_cast<char>(userId.size()) + userId + static_cast<char>(keyId.size()) +
         keyId + std::string(6 - keyId.size(), '\0');
}

std::string Header(int count, int limit, int delta = 20) {
  return Word(9001) + Word(count) + Word(limit) + Word(delta);
}

// Lists come out in sorted order, not in the order given; among equal user ids the last one given
// is first.
KeyList ListOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  KeyList list;
  for (const auto& [userId, keyId] : entries) {
    EXPECT_EQ(list.Insert(MakeKeyEntry(userId, keyId)), KeyListStatus::kOk);
  }
  return list;
}

class KeyCacheTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string path_ = dir_ / "KELVO.STM";
  FaultsCleared faultsCleared_;
};

TEST_F(KeyCacheTest, WritesExactBytes) {
  ASSERT_EQ(WriteKeyCache(path_, KeyList()), 0);
  // The length 9 is given because the literal holds NUL bytes, at which it would otherwise end.
  // 0x14 is 20, the limit and delta of a new list.
  EXPECT_EQ(ReadFile(path_), std::string("\x29\x23\0\0\x14\0\x14\0\x01", 9));

  ASSERT_EQ(WriteKeyCache(path_, ListOf({{"Anna <a@b>", "A1B2C3"}})), 0);
  EXPECT_EQ(ReadFile(path_), Header(1, 20) + Record("Anna <a@b>", "A1B2C3") + "\x01");

  // 21 entries: limit 40; short key ids padded with zeros, a missing user id of length 0.
  std::vector<std::pair<std::string, std::string>> entries = {{"", "NOUID"}};
  std::string expected;
  // The ids run from "user a" to "user t", already in sorted order behind the empty one, so the
  // expected records can follow `entries`.
  for (int i = 0; i < 20; ++i) {
    const std::string userId = "user " + std::string(1, static_cast<char>('a' + i));
    entries.emplace_back(userId, std::to_string(i));
  }
  expected = Header(21, 40) + Record("", "NOUID");
  for (int i = 0; i < 20; ++i) expected += Record(entries[1 + i].first, entries[1 + i].second);
  expected += "\x01";
  ASSERT_EQ(WriteKeyCache(path_, ListOf(entries)), 0);
  EXPECT_EQ(ReadFile(path_), expected);
}

TEST_F(KeyCacheTest, ReadsBackWhatItWrote) {
  // 7919 and 300 have no common factor, so i * 7919 % 300 gives each number from 0 to 299 once, in
  // mixed order: 0, 119, 238, 57 and so on.
  std::vector<std::pair<std::string, std::string>> entries;
  // Enough text that reading crosses many 1024-byte buffers; NUL bytes and 255-byte ids too.
  for (int i = 0; i < 300; ++i) entries.emplace_back("id " + std::to_string(i * 7919 % 300), "K");
  entries.emplace_back(std::string(255, '\xE1'), "LONG");
  entries.emplace_back(std::string("nul\0in", 6), std::string("\0\0A", 3));
  entries.emplace_back("same", "S1");
  entries.emplace_back("SAME", "S2");
  const KeyList written = ListOf(entries);
  ASSERT_EQ(WriteKeyCache(path_, written), 0);

  KeyList read;
  ASSERT_EQ(ReadKeyCache(path_, &read), 0);
  ASSERT_EQ(read.count(), written.count());
  // 304 entries at 20 a step: the 301st raised the limit from 300 to 320.
  EXPECT_EQ(read.limit(), 320);
  EXPECT_EQ(read.delta(), 20);
  for (int i = 0; i < read.count(); ++i) {
    EXPECT_EQ(read.At(i).userId, written.At(i).userId) << i;
    EXPECT_EQ(read.At(i).keyId, written.At(i).keyId) << i;
  }
  // Stored order is kept, equal user ids included.
  const int same = read.Search("same").position;
  EXPECT_EQ(read.At(same).keyId, "S2");
  EXPECT_EQ(read.At(same + 1).keyId, "S1");
}

TEST_F(KeyCacheTest, KeepsStoredLimitAndDelta) {
  // A list of 2 entries stored with a reserve of 100 and a step of 5 keeps them; a reserve
  // below the count is raised to the count.
  WriteFile(path_, Header(2, 100, 5) + Record("a", "1") + Record("b", "2") + "\x01");
  KeyList read;
  ASSERT_EQ(ReadKeyCache(path_, &read), 0);
  EXPECT_EQ(read.limit(), 100);
  EXPECT_EQ(read.delta(), 5);
  WriteFile(path_, Header(2, 0, 20) + Record("a", "1") + Record("b", "2") + "\x01");
  ASSERT_EQ(ReadKeyCache(path_, &read), 0);
  EXPECT_EQ(read.limit(), 2);
}

TEST_F(KeyCacheTest, RefusesEveryDamagedCache) {
  const std::string good = Header(3, 20) + Record("alpha", "A") + Record("beta", "BBBBBB") +
                           Record("gamma", "") + "\x01";
  struct Case {
    std::string name;
    std::string bytes;
  };
  // A count of 4 asks for at least 8 + 4 * 10 + 1 = 49 bytes, which the 53 of `good` satisfy, so
  // that case gets past the size check and is refused only when the fourth record is missing.
  std::vector<Case> cases = {
      {"wrong list tag", Word(9002) + good.substr(2)},
      {"wrong entry tag", Header(1, 20) + Word(9004) + Record("a", "1").substr(2) + "\x01"},
      {"count larger than its entries", Header(4, 20) + good.substr(8)},
      {"count beyond the most", Header(16381, 16400) + std::string(16381 * 10 + 1, '\0')},
      {"user id length past the end",
       Header(1, 20) + Word(9003) + "\xFF" + "abc" + "\x01" + "A" + std::string(5, '\0') + "\x01"},
      {"key id length above 6",
       Header(1, 20) + Word(9003) + "\x01" + "a" + "\x07" + "ABCDEF" + "\x01"},
      {"duplicates flag 0", good.substr(0, good.size() - 1) + "\x00"},
      {"out of order", Header(2, 20) + Record("b", "1") + Record("a", "2") + "\x01"},
  };
  // Each shorter length, the empty file included. Cuts of 8 to 38 bytes fall short of the 8 + 3 *
  // 10 + 1 = 39 that three entries need at least; longer ones are refused where the bytes run out.
  for (size_t size = 0; size < good.size(); ++size) {
    cases.push_back({"cut at " + std::to_string(size), good.substr(0, size)});
  }
  // One list is passed to all the reads, so a refused file that left part of itself behind would
  // show.
  KeyList kept = ListOf({{"kept", "K"}});
  for (const Case& c : cases) {
    WriteFile(path_, c.bytes);
    EXPECT_EQ(ReadKeyCache(path_, &kept), kCacheInvalid) << c.name;
    ASSERT_EQ(kept.count(), 1) << c.name;
    EXPECT_EQ(kept.At(0).userId, "kept") << c.name;
  }
  WriteFile(path_, good);
  ASSERT_EQ(ReadKeyCache(path_, &kept), 0);
  EXPECT_EQ(kept.count(), 3);
}

TEST_F(KeyCacheTest, ReportsReadFailureAndMemoryRunningOut) {
  ASSERT_EQ(WriteKeyCache(path_, ListOf({{"a", "1"}, {"b", "2"}})), 0);
  common::TestEnv env;
  KeyList list(&env);
  platform::InjectFault(platform::FaultOp::kRead, 1, platform::kDiskRead);
  EXPECT_EQ(ReadKeyCache(path_, &list), platform::kDiskRead);
  platform::InjectFault(platform::FaultOp::kOpen, 1, platform::kAccessDenied);
  EXPECT_EQ(ReadKeyCache(path_, &list), platform::kAccessDenied);
  EXPECT_EQ(ReadKeyCache(dir_ / "MISSING.STM", &list), platform::kFileNotFound);
  for (int nth : {1, 2}) {  // the reserve of slots, then of text
    env.failNth = nth;
    EXPECT_EQ(ReadKeyCache(path_, &list), platform::kNotEnoughMemory) << nth;
  }
  env.failNth = 0;
  EXPECT_EQ(list.count(), 0);
}

TEST_F(KeyCacheTest, WriteFailureLeavesAFileThatIsRefused) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 200; ++i) entries.emplace_back("user " + std::to_string(i), "ID");
  const KeyList list = ListOf(entries);
  platform::InjectFault(platform::FaultOp::kWrite, 2, platform::kDiskWrite);
  EXPECT_EQ(WriteKeyCache(path_, list), platform::kDiskWrite);
  // The first buffer of 1024 bytes went out, the second failed. The header's count of 200 asks for
  // at least 8 + 200 * 10 + 1 = 2009 bytes, so the reader refuses the file.
  EXPECT_EQ(ReadFile(path_)->size(), 1024u);
  KeyList read;
  EXPECT_EQ(ReadKeyCache(path_, &read), kCacheInvalid);
  platform::InjectFault(platform::FaultOp::kCreate, 1, platform::kAccessDenied);
  EXPECT_EQ(WriteKeyCache(dir_ / "OTHER.STM", list), platform::kAccessDenied);
  EXPECT_FALSE(ReadFile(dir_ / "OTHER.STM").has_value());
}

TEST_F(KeyCacheTest, CurrencyTest) {
  ASSERT_EQ(WriteKeyCache(path_, ListOf({{"a", "1"}})), 0);
  uint32_t stamp = 0;
  ASSERT_EQ(platform::FileTimeStamp(path_, &stamp), 0);
  EXPECT_TRUE(KeyCacheIsCurrent(path_, stamp)) << "equal stamps";
  EXPECT_TRUE(KeyCacheIsCurrent(path_, stamp - 1)) << "key ring older";
  EXPECT_FALSE(KeyCacheIsCurrent(path_, stamp + 1)) << "key ring newer";
  // The stamps compare as signed numbers: one with the top bit set is the earlier.
  EXPECT_TRUE(KeyCacheIsCurrent(path_, 0x80000000u));
  EXPECT_FALSE(KeyCacheIsCurrent(dir_ / "MISSING.STM", 0));

  // An empty list's cache never passes, nor does a file too short to hold the word.
  ASSERT_EQ(WriteKeyCache(path_, KeyList()), 0);
  EXPECT_FALSE(KeyCacheIsCurrent(path_, 0));
  WriteFile(path_, Header(1, 20) + "\x2B");
  // 0x2B is the low byte of 9003; the word counts only when both its bytes were read.
  EXPECT_FALSE(KeyCacheIsCurrent(path_, 0));
  // Only the word at offset 8 is looked at: the test passes, the read then refuses it.
  WriteFile(path_, Header(1, 20) + Word(9003));
  EXPECT_TRUE(KeyCacheIsCurrent(path_, 0));

  // A cache from before 1980 counts as 1 January 1980.
  struct utimbuf old = {0, 0};
  // The file still has its header and tag, so the stamp alone decides the next two checks.
  ASSERT_EQ(utime(path_.c_str(), &old), 0);
  EXPECT_TRUE(KeyCacheIsCurrent(path_, (0u << 25) | (1u << 21) | (1u << 16)));
  // The stamp packs the year since 1980 from bit 25, the month from bit 21 and the day from bit
  // 16, with the time below: 0x00210000. One more in the lowest bit is the smallest later time.
  EXPECT_FALSE(KeyCacheIsCurrent(path_, (0u << 25) | (1u << 21) | (1u << 16) | 1u));

  platform::InjectFault(platform::FaultOp::kRead, 1, platform::kDiskRead);
  EXPECT_FALSE(KeyCacheIsCurrent(path_, 0)) << "read fails: the word counts as 0";
}

}  // namespace
}  // namespace kelvo
