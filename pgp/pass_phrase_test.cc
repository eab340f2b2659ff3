#include "pgp/pass_phrase.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

namespace pgp {
namespace {

TEST(PassPhraseTest, TakesPgppassOutOfTheEnvironmentAndWipesItsBytes) {
  // putenv keeps this very buffer in the environment, as the bytes of a started process's
  // environment lie where /proc/PID/environ reads them.
  static char entry[] = "PGPPASS=correct horse";
  ASSERT_EQ(putenv(entry), 0);
  PassPhrase passPhrase = PassPhrase::TakeFromEnvironment();
  EXPECT_EQ(passPhrase.view(), "correct horse");
  EXPECT_EQ(getenv("PGPPASS"), nullptr);
  EXPECT_EQ(std::string(entry, 8), "PGPPASS=");
  for (size_t i = 8; i < sizeof entry; ++i) EXPECT_EQ(entry[i], '\0') << i;

  // Moving keeps one copy only.
  PassPhrase moved = std::move(passPhrase);
  EXPECT_EQ(moved.view(), "correct horse");
  EXPECT_TRUE(passPhrase.empty());
}

TEST(PassPhraseTest, MissingOrEmptyPgppassGivesNone) {
  unsetenv("PGPPASS");
  EXPECT_TRUE(PassPhrase::TakeFromEnvironment().empty());
  setenv("PGPPASS", "", 1);
  EXPECT_TRUE(PassPhrase::TakeFromEnvironment().empty());
  EXPECT_EQ(getenv("PGPPASS"), nullptr);
}

}  // namespace
}  // namespace pgp
