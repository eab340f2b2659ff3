/*
 * Checks the block operations on small allocated blocks whose sizes are chosen so that one byte
 * more or less changes the outcome. MakeBlock lays the strings out by hand, without
 * SetEnvironmentString, so that a fault there cannot hide in the setup. Results are read back as
 * strings, and RestIsZero covers the free bytes that this view leaves out. The last test goes
 * through a Run instead, to see which block it takes as its own.
 */
#include "common/env_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env_block_testing.h"
#include "common/run.h"
#include "platform/environment.h"

namespace common {
namespace {

using Strings = EnvStrings;

// An allocated block of `size` bytes holding `strings`; the test releases it.
EnvBlock MakeBlock(const Strings& strings, size_t size) {
  // A plain Env, so the memory comes from realloc and the tests' failure switch does not apply.
  Env process;
  EnvBlock block = AllocateEnvironment(process, size);
  // The size must be at least the strings' bytes plus 1; the block starts zero-filled, so the
  // final zero needs no writing.
  size_t at = 0;
  for (const std::string& s : strings) {
    std::memcpy(block.location + at, s.c_str(), s.size() + 1);
    at += s.size() + 1;
  }
  return block;
}

// True when every byte after the strings is zero.
bool RestIsZero(const EnvBlock& block) {
  // Starts at the block's final zero byte, so that byte is checked as well.
  size_t used = BytesOf(StringsOf(block));
  for (size_t i = used; i < block.size; ++i) {
    if (block.location[i] != '\0') return false;
  }
  return true;
}

TEST(EnvBlockTest, SetEnvironmentStringCases) {
  struct Case {
    const char* name;
    Strings before;
    size_t extra;  // free bytes of the block before the change
    const char* variable;
    std::string value;
    bool ok;
    Strings after;
  };
  // Two cases turn on the old string's room. "A=1" and "B=2" use 8 bytes: with 0 extra the block
  // has 9, and replacing A by "3" needs 8 - 4 + 4 + 1 = 9, which fits. With 1 extra it has 10, and
  // "333" needs 8 - 4 + 6 + 1 = 11, which does not.
  const Case cases[] = {
      {"adds to an empty block", {}, 20, "TZ", "UTC", true, {"TZ=UTC"}},
      {"appends after the last", {"A=1"}, 20, "B", "2", true, {"A=1", "B=2"}},
      {"replacing moves to the end",
       {"A=1", "B=2", "C=3"},
       20,
       "B",
       "9",
       true,
       {"A=1", "C=3", "B=9"}},
      {"an empty value removes", {"A=1", "B=2", "C=3"}, 0, "B", "", true, {"A=1", "C=3"}},
      {"removing a missing variable succeeds", {"A=1"}, 0, "B", "", true, {"A=1"}},
      {"the name is upper-cased", {"PATH=/bin"}, 20, "path", "/usr", true, {"PATH=/usr"}},
      {"a name ending in = is taken as is", {"X=0"}, 20, "X=", "1", true, {"X=1"}},
      {"a lower-case variable is not found",
       {"tz=CET"},
       20,
       "TZ",
       "UTC",
       true,
       {"tz=CET", "TZ=UTC"}},
      {"a longer name is not the variable",
       {"PATHEXT=.X"},
       20,
       "PATH",
       "/b",
       true,
       {"PATHEXT=.X", "PATH=/b"}},
      // "B=22\0" needs 5 bytes: with 5 free it fits exactly, with 4 it does not.
      {"the new string fits exactly", {"A=1"}, 5, "B", "22", true, {"A=1", "B=22"}},
      {"one byte short fails unchanged", {"A=1"}, 4, "B", "22", false, {"A=1"}},
      {"the old string's room counts", {"A=1", "B=2"}, 0, "A", "3", true, {"B=2", "A=3"}},
      {"a longer value without room fails", {"A=1", "B=2"}, 1, "A", "333", false, {"A=1", "B=2"}},
      {"an empty name fails", {"A=1"}, 20, "", "x", false, {"A=1"}},
  };
  for (const Case& c : cases) {
    EnvBlock block = MakeBlock(c.before, BytesOf(c.before) + 1 + c.extra);
    EXPECT_EQ(SetEnvironmentString(block, c.variable, c.value), c.ok) << c.name;
    EXPECT_EQ(StringsOf(block), c.after) << c.name;
    // Holds after failures too, and after a removal shows that the old bytes were cleared.
    EXPECT_TRUE(RestIsZero(block)) << c.name;
    ReleaseEnvironment(&block);
  }
  EXPECT_FALSE(SetEnvironmentString(EnvBlock{}, "A", "1"));
}

// The lookup passes over path=/lower and PATHEXT and stops at the first PATH=. E and MISSING give
// the same result: a caller cannot tell an empty variable from an absent one.
TEST(EnvBlockTest, GetEnvironmentStringCases) {
  EnvBlock block = MakeBlock({"path=/lower", "PATHEXT=.COM", "PATH=/bin", "PATH=/second",
                              "E=", "LONG=" + std::string(300, 'x')},
                             400);
  struct Case {
    const char* name;
    std::string value;
  } const cases[] = {
      {"PATH", "/bin"}, {"path", "/bin"}, {"PATHEXT", ".COM"},
      {"E", ""},        {"MISSING", ""},  {"LONG", std::string(255, 'x')},
      {"PATH=", ""},  // "=" is appended again, so "PATH==" is looked for
  };
  for (const Case& c : cases) EXPECT_EQ(GetEnvironmentString(block, c.name), c.value) << c.name;
  EXPECT_EQ(GetEnvironmentString(EnvBlock{}, "PATH"), "");
  ReleaseEnvironment(&block);
}

// Free is size - used - 1: 10 - 0 - 1 = 9 for no strings, 10 - 4 - 1 = 5 for "A=1", and 5 - 4 - 1
// = 0 when it fills the block.
TEST(EnvBlockTest, EnvironmentFreeCountsFromTheFinalZero) {
  EnvBlock empty = MakeBlock({}, 10);
  EXPECT_EQ(EnvironmentFree(empty), 9u);
  EnvBlock one = MakeBlock({"A=1"}, 10);
  EXPECT_EQ(EnvironmentFree(one), 5u);
  EnvBlock full = MakeBlock({"A=1"}, 5);
  EXPECT_EQ(EnvironmentFree(full), 0u);
  EXPECT_EQ(EnvironmentFree(EnvBlock{}), 0u);
  ReleaseEnvironment(&empty);
  ReleaseEnvironment(&one);
  ReleaseEnvironment(&full);
}

TEST(EnvBlockTest, CopyEnvironmentIntoLargerAndSmallerBlocks) {
  EnvBlock source = MakeBlock({"AAAA=1", "BBBB=2"}, 16);  // 14 bytes used, 2 zero
  // The old string is longer than the 16 bytes copied, so its tail would show if the rest were not
  // zeroed.
  EnvBlock larger = MakeBlock({"OLD=xxxxxxxxxxxxxxx"}, 24);
  CopyEnvironment(source, larger);
  EXPECT_EQ(StringsOf(larger), (Strings{"AAAA=1", "BBBB=2"}));
  EXPECT_TRUE(RestIsZero(larger));

  // Into 12 bytes: 10 are copied and 2 zeros follow, so the cut string still ends the block.
  EnvBlock smaller = MakeBlock({"OLD=xxxxxxx"}, 12);
  CopyEnvironment(source, smaller);
  EXPECT_EQ(std::string(smaller.location, 12), std::string("AAAA=1\0BBB\0\0", 12));
  EXPECT_EQ(StringsOf(smaller), (Strings{"AAAA=1", "BBB"}));

  // Either handle empty: nothing happens.
  CopyEnvironment(EnvBlock{}, smaller);
  CopyEnvironment(source, EnvBlock{});
  EXPECT_EQ(StringsOf(smaller), (Strings{"AAAA=1", "BBB"}));

  ReleaseEnvironment(&source);
  ReleaseEnvironment(&larger);
  ReleaseEnvironment(&smaller);
}

TEST(EnvBlockTest, AllocateAndRelease) {
  TestEnv env;
  EnvBlock block = AllocateEnvironment(env, 32);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.size, 32u);
  // For an allocated block both pointers are the same; a null storage would keep it from being
  // freed.
  EXPECT_EQ(block.storage, block.location);
  EXPECT_EQ(std::string(block.location, 32), std::string(32, '\0'));
  EnvBlock copy = block;
  EXPECT_EQ(copy, block);
  // Only the handle passed in is emptied; copy still holds the old address and must not be used
  // from here on.
  ReleaseEnvironment(&block);
  EXPECT_EQ(block, EnvBlock{});

  // The program's own block has no storage: releasing it does nothing.
  char own[8] = {};
  EnvBlock program{own, sizeof own, nullptr};
  ReleaseEnvironment(&program);
  EXPECT_EQ(program.location, own);

  // Failure gives the empty handle, which callers test with empty().
  env.failAll = true;
  EXPECT_TRUE(AllocateEnvironment(env, 32).empty());
}

TEST(EnvBlockTest, CurrentEnvironmentIsTheProgramsBlock) {
  // Must be set before the block is built, since it fixes the free bytes at 40. Removing it
  // afterwards does not touch the built block, which still holds the variable, as the last check
  // of this part shows.
  setenv("DOS_ENVFREE", "40", 1);
  platform::BuildProgramEnvironment();
  unsetenv("DOS_ENVFREE");
  platform::EnvironmentArea area = platform::ProgramEnvironment();
  TestEnv env;
  common::Run run(Program::kKelvo, env);
  EnvBlock current = run.CurrentEnvironment();
  EXPECT_EQ(current.location, area.data);
  EXPECT_EQ(current.size, area.size);
  EXPECT_EQ(current.storage, nullptr);
  EXPECT_EQ(EnvironmentFree(current), 40u);
  EXPECT_EQ(GetEnvironmentString(current, "DOS_ENVFREE"), "40");

  EnvBlock other = MakeBlock({"A=1"}, 8);
  // The run asks its environment object again at each call, so a block set after its construction
  // is seen at once.
  env.block = other;
  EXPECT_EQ(run.CurrentEnvironment(), other);
  // Reset before the release, so that the run no longer hands out a block about to be freed.
  env.block.reset();
  EXPECT_EQ(run.CurrentEnvironment().location, area.data);
  ReleaseEnvironment(&other);
}

}  // namespace
}  // namespace common
