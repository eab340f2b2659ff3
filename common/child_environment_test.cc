/*
 * Checks what children would find in the environment block and what is left after the restore, for
 * both programs. Each test lays out a block of exact size in a buffer, has the fixture's
 * environment object hand it to the runs, prepares and restores it, and compares the strings, the
 * warnings and, where a copy was made, the bytes. The free byte count decides which path is taken,
 * so the sizes are worked out to the byte. The runs are unattended, which turns each message
 * window into a line on standard error that MessageCapture collects.
 */
#include "common/child_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env_block.h"
#include "common/env_block_testing.h"
#include "common/messages.h"
#include "textui/console.h"

namespace common {
namespace {

using Strings = EnvStrings;

// What the message windows wrote: with no terminal and no key script each window is one line
// on standard error.
class MessageCapture {
 public:
  MessageCapture() { ::testing::internal::CaptureStderr(); }
  // Googletest allows one capture of standard error at a time, so it must end even when a test
  // leaves early.
  ~MessageCapture() { Stop(); }

  // Ends the capture on the first call; later calls, the destructor's among them, return the lines
  // already split, since the captured text can be fetched just once.
  Strings Stop() {
    if (stopped_) return lines_;
    stopped_ = true;
    std::string text = ::testing::internal::GetCapturedStderr();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline still counts, while a newline at the very end adds no empty
      // line.
      if (end == std::string::npos) end = text.size();
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines_;
  }

 private:
  bool stopped_ = false;
  Strings lines_;
};

class ChildEnvironmentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Windows must end by themselves and report on standard error.
    unsetenv("TEXTUI_SCRIPT");
    // Done once before any fixture, and so before the runs and their consoles are constructed.
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  }

  // A failed assertion here skips the test body, so no test goes on with a console that waits for
  // a key.
  void SetUp() override {
    ASSERT_TRUE(kelvo_.console().unattended());
    ASSERT_TRUE(dravo_.console().unattended());
  }

  // Stands in for the program's own block: `strings` followed by `freeBytes` free bytes.
  void UseBlock(const Strings& strings, size_t freeBytes) {
    // The 1 is the zero byte that ends the block. Assigning may move the buffer, so the handle is
    // made anew below.
    buffer_.assign(BytesOf(strings) + 1 + freeBytes, '\0');
    size_t at = 0;
    for (const std::string& s : strings) {
      std::memcpy(buffer_.data() + at, s.c_str(), s.size() + 1);
      at += s.size() + 1;
    }
    // Null storage marks the block as not allocated, which keeps ReleaseEnvironment from freeing
    // the vector's memory.
    block_ = EnvBlock{buffer_.data(), buffer_.size(), nullptr};
    env_.block = block_;
  }

  common::Run& RunOf(Program program) { return program == Program::kKelvo ? kelvo_ : dravo_; }

  // The whole buffer, free part included, so that a comparison also notices bytes left behind
  // after the final zero.
  std::string Bytes() const { return std::string(buffer_.begin(), buffer_.end()); }

  std::vector<char> buffer_;
  EnvBlock block_;
  // Declared before the runs because they are constructed with it and it must outlive them;
  // members are destroyed in reverse order.
  TestEnv env_;
  common::Run kelvo_{Program::kKelvo, env_};
  common::Run dravo_{Program::kDravo, env_};
};

const std::string kPass20 = "twenty chars of pass";  // 20 characters
const std::string kDir8 = "/opt/pg/";                // 8 characters

KelvoSettings Kelvo(const std::string& pass, const std::string& dir) {
  KelvoSettings settings;
  settings.passPhrase = pass;
  settings.pgpDirectory = dir;
  return settings;
}

DravoSettings Dravo(const std::string& pass, const std::string& dir) {
  DravoSettings settings;
  settings.passPhrase = pass;
  settings.pgpDirectory = dir;
  return settings;
}

// With 512 bytes free no copy is kept, so the user's own PGPPASS is replaced for good and does not
// return on restore.
TEST_F(ChildEnvironmentTest, AmpleRoomAddsBothAndRestoreRemovesOnlyThePassPhrase) {
  UseBlock({"HOME=/root", "PGPPASS=users own", "PATH=/bin"}, 512);
  MessageCapture messages;
  PrepareChildEnvironment(kelvo_, Kelvo("one two three", "/opt/pgp/"));
  EXPECT_EQ(StringsOf(block_),
            (Strings{"HOME=/root", "PATH=/bin", "PGPPASS=one two three", "PGPPATH=/opt/pgp/"}));
  RestoreEnvironment(kelvo_);
  EXPECT_EQ(StringsOf(block_), (Strings{"HOME=/root", "PATH=/bin", "PGPPATH=/opt/pgp/"}));
  EXPECT_EQ(messages.Stop(), Strings{});
}

// 30 free bytes are fewer than the 20 + 8 + 16 = 44 asked for, so the block is stripped. The kept
// variables follow the order of the name list in Prepare, not the order found, and comspec=lower
// is dropped because lookups use upper-case names.
TEST_F(ChildEnvironmentTest, NearlyFullStripsToWhatChildrenNeedAndComesBackByteForByte) {
  const Strings found{"HOME=/root",        "TZ=UTC", "comspec=lower",   "PATH=/bin:/usr/bin",
                      "PGPPASS=users own", "LANG=C", "COMSPEC=/bin/cmd"};
  UseBlock(found, 30);
  const std::string before = Bytes();
  MessageCapture messages;
  PrepareChildEnvironment(kelvo_, Kelvo(kPass20, kDir8));
  EXPECT_EQ(StringsOf(block_), (Strings{"COMSPEC=/bin/cmd", "PATH=/bin:/usr/bin", "TZ=UTC",
                                        "PGPPASS=" + kPass20, "PGPPATH=" + kDir8}));
  RestoreEnvironment(kelvo_);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(messages.Stop(), Strings{});
}

// With an empty pass phrase Dravo asks for 8 bytes: 512 free leaves the block in place, 0 free
// strips it. The order of the strings shows which path ran, as stripping writes PATH before
// PGPPATH.
TEST_F(ChildEnvironmentTest, UsersPgpPathIsKeptAndNoPassPhraseRemovesTheirs) {
  struct Case {
    size_t freeBytes;
    Strings prepared;
  } const cases[] = {
      {512, {"PGPPATH=/home/u/.pgp/", "PATH=/bin"}},
      {0, {"PATH=/bin", "PGPPATH=/home/u/.pgp/"}},  // stripped
  };
  for (const Case& c : cases) {
    UseBlock({"PGPPATH=/home/u/.pgp/", "PGPPASS=users own", "PATH=/bin"}, c.freeBytes);
    const std::string before = Bytes();
    MessageCapture messages;
    PrepareChildEnvironment(dravo_, Dravo("", "/opt/pgp/"));
    EXPECT_EQ(StringsOf(block_), c.prepared) << c.freeBytes;
    RestoreEnvironment(dravo_);
    if (c.freeBytes == 0) {
      // Only the stripped case has a copy to bring the user's PGPPASS back from.
      EXPECT_EQ(Bytes(), before);
    }
    EXPECT_EQ(messages.Stop(), Strings{}) << c.freeBytes;
  }
}

// A 20-character pass phrase and an 8-character PGP directory: Kelvo strips below 44 free
// bytes, Dravo below 28. Above the threshold nothing is stripped, and whether each variable
// still fits is the block's own answer.
TEST_F(ChildEnvironmentTest, StrippingThresholds) {
  struct Case {
    const char* name;
    Program program;
    size_t freeBytes;
    Strings prepared;
    Strings messages;
  };
  const std::string pass = "PGPPASS=" + kPass20;
  const std::string path = "PGPPATH=" + kDir8;
  // LONG is what stripping drops; its 44 bytes leave a stripped block room for both.
  const std::string longer = "LONGVARIABLE=" + std::string(30, 'x');
  // PGPPASS takes 8 + 20 + 1 = 29 bytes and PGPPATH 8 + 8 + 1 = 17. With 44 free the pass phrase
  // leaves 15, too few for the path; 46 holds both exactly. With 28 free the pass phrase is one
  // byte short but the path still goes in; with 29 the pass phrase takes all the room.
  const Case cases[] = {
      {"Kelvo, 43 free: stripped", Program::kKelvo, 43, {"PATH=/bin", pass, path}, {}},
      {"Kelvo, 44 free: kept, PGPPATH no longer fits",
       Program::kKelvo,
       44,
       {longer, "PATH=/bin", pass},
       {"Kelvo Warning: Unable to store path to PGP in environment"}},
      {"Kelvo, 46 free: both fit", Program::kKelvo, 46, {longer, "PATH=/bin", pass, path}, {}},
      {"Dravo, 27 free: stripped", Program::kDravo, 27, {"PATH=/bin", pass, path}, {}},
      {"Dravo, 28 free: kept, the pass phrase does not fit",
       Program::kDravo,
       28,
       {longer, "PATH=/bin", path},
       {"Dravo Warning: Unable to store encryption password in environment"}},
      {"Dravo, 29 free: kept, PGPPATH does not fit",
       Program::kDravo,
       29,
       {longer, "PATH=/bin", pass},
       {"Dravo Warning: Unable to store path to PGP in environment"}},
  };
  for (const Case& c : cases) {
    UseBlock({longer, "PATH=/bin"}, c.freeBytes);
    MessageCapture messages;
    if (c.program == Program::kKelvo) {
      PrepareChildEnvironment(kelvo_, Kelvo(kPass20, kDir8));
    } else {
      PrepareChildEnvironment(dravo_, Dravo(kPass20, kDir8));
    }
    EXPECT_EQ(StringsOf(block_), c.prepared) << c.name;
    EXPECT_EQ(messages.Stop(), c.messages) << c.name;
    // Empties the run's handle before the next case replaces the buffer it may point to.
    RestoreEnvironment(RunOf(c.program));
  }
}

// The block is 11 + 46 + 1 + 5 = 63 bytes. Stripped to PATH it has 63 - 46 - 1 = 16 free, one
// fewer than PGPPATH needs and far from the 29 of PGPPASS.
TEST_F(ChildEnvironmentTest, StrippedBlockStillTooSmallWarnsForEachVariable) {
  // PATH alone fills the block once HOME is gone: neither variable fits, in either program.
  UseBlock({"HOME=/root", "PATH=" + std::string(40, 'p')}, 5);
  MessageCapture messages;
  PrepareChildEnvironment(kelvo_, Kelvo(kPass20, kDir8));
  EXPECT_EQ(StringsOf(block_), Strings{"PATH=" + std::string(40, 'p')});
  RestoreEnvironment(kelvo_);
  EXPECT_EQ(messages.Stop(),
            (Strings{"Kelvo Warning: Unable to store encryption password in environment",
                     "Kelvo Warning: Unable to store path to PGP in environment"}));
  EXPECT_EQ(StringsOf(block_), (Strings{"HOME=/root", "PATH=" + std::string(40, 'p')}));
}

// 40 free bytes are below the 44 that call for a copy, and the allocation fails. The strings found
// therefore stay, PGPPASS takes 29 bytes and PGPPATH does not fit in the remaining 11. With no
// copy, the restore just removes PGPPASS.
TEST_F(ChildEnvironmentTest, NoMemoryForTheCopySetsWhatFitsInTheUnchangedBlock) {
  UseBlock({"HOME=/root", "PATH=/bin"}, 40);
  env_.failAll = true;
  MessageCapture messages;
  PrepareChildEnvironment(kelvo_, Kelvo(kPass20, kDir8));
  EXPECT_EQ(StringsOf(block_), (Strings{"HOME=/root", "PATH=/bin", "PGPPASS=" + kPass20}));
  RestoreEnvironment(kelvo_);
  EXPECT_EQ(StringsOf(block_), (Strings{"HOME=/root", "PATH=/bin"}));
  EXPECT_EQ(messages.Stop(),
            (Strings{"Kelvo Warning: Unable to modify environment for extra data.",
                     "Kelvo Warning: Unable to store path to PGP in environment"}));
}

// Prepare gives up after one warning, without trying either variable; the restore then warns
// because removal fails on an empty handle.
TEST_F(ChildEnvironmentTest, NoBlockOfItsOwnWarnsAtBothEnds) {
  struct Case {
    Program program;
    Strings messages;
  } const cases[] = {
      {Program::kKelvo,
       {"Kelvo Warning: Unable to modify environment for extra data.",
        "Kelvo Warning: Unable to remove password from environment"}},
      {Program::kDravo,
       {"Dravo Warning: Unable to modify environment for extra data.",
        "Dravo Warning: Unable to remove encryption password from environment"}},
  };
  // An empty handle set in env_.block means no block at all, unlike resetting it, which brings
  // back the process's own.
  const EnvBlock none;
  for (const Case& c : cases) {
    env_.block = none;
    MessageCapture messages;
    if (c.program == Program::kKelvo) {
      PrepareChildEnvironment(kelvo_, Kelvo(kPass20, kDir8));
    } else {
      PrepareChildEnvironment(dravo_, Dravo(kPass20, kDir8));
    }
    RestoreEnvironment(RunOf(c.program));
    EXPECT_EQ(messages.Stop(), c.messages);
  }
}

}  // namespace
}  // namespace common
