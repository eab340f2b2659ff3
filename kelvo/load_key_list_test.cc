#include "kelvo/load_key_list.h"

#include <string>

#include "common/env_block.h"
#include "common/env_block_testing.h"
#include "common/run.h"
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

// LoadKeyList in this process, in a child of its own so that a FatalExit cannot pass for a
// success: the child writes the list it was left with into a file.
class LoadKeyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TEXTUI_SCRIPT");  // windows end by themselves and report on standard error
    ASSERT_TRUE(fakepgp::Install(dir_.path()));
    ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "listing=listing.txt\n"));
    WriteFile(dir_ / "listing.txt",
              "pub  1024/BBBBBB 1995/04/01  bob\r\npub  1024/AAAAAA 1995/04/01  anna\r\n");
    settings_.pgpProgram = dir_ / "pgp";
    settings_.keyRingPath = dir_ / "PUBRING.PGP";
    settings_.bodyFilePath = dir_ / "MAIL.IN";
    settings_.keyCachePath = dir_ / "KELVO.STM";
    block_ = common::EnvBlock{blockBytes_, sizeof blockBytes_, nullptr};
  }

  // The entries as "user id=key id" lines, or what the child reported on standard error.
  // `failAllocation` (TestEnv::failNth) makes an allocation of the run fail, in the child
  // alone.
  std::string Load(int failAllocation = 0) {
    const std::string out = dir_ / "list.out";
    const std::string err = dir_ / "err.out";
    platform::testing_support::RunInChild(
        [&] {
          common::TestEnv env;
          env.block = block_;
          env.failNth = failAllocation;
          common::Run run(common::Program::kKelvo, env);
          platform::TextFile bodyFile;
          KeyList list;
          LoadKeyList(run, settings_, &bodyFile, &list);
          std::string text;
          for (int i = 0; i < list.count(); ++i) {
            text += std::string(list.At(i).userId) + "=" + std::string(list.At(i).keyId) + "\n";
          }
          WriteFile(out, text);
        },
        err);
    return ReadFile(out).value_or("no list: " + ReadFile(err).value_or(""));
  }

  TempDir dir_;
  common::KelvoSettings settings_;
  char blockBytes_[512] = {};
  common::EnvBlock block_;
};

TEST_F(LoadKeyListTest, ReadsACurrentCacheWithoutListing) {
  KeyList cached;
  ASSERT_EQ(cached.Insert(MakeKeyEntry("from the cache", "CACHED")), KeyListStatus::kOk);
  ASSERT_EQ(WriteKeyCache(settings_.keyCachePath, cached), 0);
  const std::string bytes = *ReadFile(settings_.keyCachePath);
  EXPECT_EQ(Load(), "from the cache=CACHED\n");
  EXPECT_TRUE(fakepgp::ReadLog(dir_.path()).empty());
  EXPECT_EQ(ReadFile(settings_.keyCachePath), bytes);
}

TEST_F(LoadKeyListTest, ListsAnewWhenMemoryRunsOutReadingTheCache) {
  KeyList cached;
  ASSERT_EQ(cached.Insert(MakeKeyEntry("from the cache", "CACHED")), KeyListStatus::kOk);
  ASSERT_EQ(WriteKeyCache(settings_.keyCachePath, cached), 0);
  EXPECT_EQ(Load(1), "anna=AAAAAA\nbob=BBBBBB\n");
  EXPECT_EQ(fakepgp::ReadLog(dir_.path()).size(), 1u);
  KeyList rewritten;
  ASSERT_EQ(ReadKeyCache(settings_.keyCachePath, &rewritten), 0);
  EXPECT_EQ(rewritten.count(), 2);
}

TEST_F(LoadKeyListTest, NoMemoryForTheListEndsTheRun) {
  EXPECT_EQ(Load(1), "no list: Kelvo Error: Unable to load user list\n");
  EXPECT_FALSE(ReadFile(settings_.keyCachePath).has_value());
}

}  // namespace
}  // namespace kelvo
