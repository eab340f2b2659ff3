/*
 * Checks the order and contents of the search list, then the lookup of gpg and gpgconf in a
 * temporary tree of small scripts. The scripts are not run: being regular files with execute
 * permission is what the lookup asks for.
 */
#include "pgp/gnupg_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(GnupgProgramsTest, SearchesPathThenWhereGnupgIsInstalled) {
  const std::vector<std::string> installed = {"/usr/bin", "/usr/local/bin", "/bin"};
  const struct {
    const char* name;
    const char* path;
    std::vector<std::string> directories;
  } cases[] = {
      {"no PATH", nullptr, installed},
      {"a PATH without GnuPG's directory",
       "/opt/tools",
       {"/opt/tools", "/usr/bin", "/usr/local/bin", "/bin"}},
      {"relative and empty entries are skipped, slashes and repeats dropped",
       "tools::/opt/gnupg/bin/:/usr/bin:/opt/gnupg/bin",
       {"/opt/gnupg/bin", "/usr/bin", "/usr/local/bin", "/bin"}},
  };
  // In the last row "/opt/gnupg/bin/" loses its slash, which makes the final entry a repeat, and
  // "/usr/bin" stays where PATH put it instead of being added again.
  for (const auto& c : cases) {
    EXPECT_EQ(GnupgSearchDirectories(c.path), c.directories) << c.name;
  }
}

TEST(GnupgProgramsTest, FindsGpgAndTheGpgconfOfItsInstallation) {
  TempDir dir;
  const auto program = [&](const std::string& name) {
    WriteFile(dir / name, "#!/bin/false\n");
    ASSERT_EQ(chmod((dir / name).c_str(), 0755), 0);
  };
  // "d" stays empty, "b" gets gpg alone and "c" gets both programs.
  for (const char* sub : {"a", "b", "c", "d"}) ASSERT_EQ(mkdir((dir / sub).c_str(), 0700), 0);
  program("b/gpg");
  program("c/gpg");
  program("c/gpgconf");
  // A file of the right name that must be passed over for lack of execute permission.
  WriteFile(dir / "a/gpg", "not executable");

  GnupgPrograms found;
  // "c" stands before "b" here, so its gpg wins and its own gpgconf is taken.
  Status status = FindGnupgPrograms({dir / "a", dir / "c", dir / "b"}, &found);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(found.gpg, dir / "c/gpg");
  EXPECT_EQ(found.gpgconf, dir / "c/gpgconf");
  // A gpg without a gpgconf beside it takes the next one found.
  status = FindGnupgPrograms({dir / "b", dir / "c"}, &found);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(found.gpg, dir / "b/gpg");
  EXPECT_EQ(found.gpgconf, dir / "c/gpgconf");

  EXPECT_EQ(FindGnupgPrograms({dir / "a", dir / "d"}, &found).message(),
            "GnuPG (gpg 2) is not installed: no gpg in " + (dir / "a") + ", " + (dir / "d"));
  // With "b" as the one directory, neither the place beside gpg nor the search has a gpgconf.
  EXPECT_EQ(FindGnupgPrograms({dir / "b"}, &found).message(),
            "GnuPG is incomplete: gpg is " + (dir / "b/gpg") + ", but there is no gpgconf in " +
                (dir / "b"));
}

}  // namespace
}  // namespace pgp
