/*
 * Runs the home functions on real temporary directories, with real modes, links and owners, and
 * often compares whole error messages, so a change of wording in the code breaks these tests. The
 * table cases that alter a home each get a fresh one, so none depends on what an earlier case
 * left. Configuration files written by a test are read back to show that a check leaves them
 * alone. The checks of another user's files run only as root.
 */
#include "pgp/pgp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(PgpHomeTest, HomeIsPgppathElseWherePgpWasStarted) {
  TempDir dir;
  const std::string pgpDir = dir / "pgp";
  const std::string binDir = dir / "bin";
  ASSERT_EQ(mkdir(pgpDir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(binDir.c_str(), 0700), 0);
  WriteFile(binDir + "/pgp", "#!/bin/false\n");
  ASSERT_EQ(chmod((binDir + "/pgp").c_str(), 0700), 0);
  // The user's PGP directory holds a link to the installed program.
  ASSERT_EQ(symlink((binDir + "/pgp").c_str(), (pgpDir + "/pgp").c_str()), 0);

  const struct {
    const char* name;
    const char* pgppath;
    std::string argv0;
    std::string path;
    std::string home;
  } cases[] = {
      {"PGPPATH with its trailing slash", "PGPPATH", "/usr/bin/pgp", "", pgpDir},
      {"empty PGPPATH counts as none", "", pgpDir + "/pgp", "", pgpDir},
      {"started through a link: the link's directory", nullptr, pgpDir + "/pgp", "", pgpDir},
      {"dots resolved", nullptr, pgpDir + "/../pgp/./pgp", "", pgpDir},
      {"found on PATH", nullptr, "pgp", "/nonexistent:" + binDir, binDir},
  };
  // The word "PGPPATH" in the table stands for this value; null and "" are handed over as they
  // are. The slash at the end must be gone from the result.
  const std::string pgppath = pgpDir + "/";
  for (const auto& c : cases) {
    std::string home;
    const char* value = c.pgppath == nullptr                  ? nullptr
                        : std::string(c.pgppath) == "PGPPATH" ? pgppath.c_str()
                                                              : c.pgppath;
    const Status status = FindHome(value, c.argv0, c.path.c_str(), &home);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(home, c.home) << c.name;
  }

  std::string home;
  // The message repeats PGPPATH as the user wrote it, trailing slash included, not the form made
  // absolute.
  EXPECT_EQ(FindHome((dir / "missing/").c_str(), "pgp", "", &home).message(),
            "PGPPATH names no directory: " + (dir / "missing/"));
  EXPECT_EQ(FindHome(nullptr, "pgp", "/nonexistent", &home).message(),
            "cannot tell where pgp was started from; set PGPPATH");
}

TEST(PgpHomeTest, PreparesAHomeOnce) {
  TempDir home;
  ASSERT_TRUE(PrepareHome(home.path(), true).ok());
  const std::string gpgConf = ReadFile(home / "gpg.conf").value_or("<missing>");
  const std::string agentConf = ReadFile(home / "gpg-agent.conf").value_or("<missing>");
  // The line breaks on both sides make each search match a whole line, so an option in a comment
  // or with more text after it does not count.
  for (const char* line :
       {"\nno-default-keyring\n", "\nkeyring PUBRING.PGP\n", "\ntrust-model always\n"}) {
    EXPECT_NE(gpgConf.find(line), std::string::npos) << line;
  }
  for (const char* line : {"\nallow-loopback-pinentry\n", "\ndefault-cache-ttl 0\n",
                           "\nmax-cache-ttl 0\n", "\npinentry-program /bin/false\n"}) {
    EXPECT_NE(agentConf.find(line), std::string::npos) << line;
  }
  for (const char* name : {"gpg.conf", "gpg-agent.conf"}) {
    struct stat info;
    ASSERT_EQ(stat((home / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // A prepared home is taken as it is.
  ASSERT_TRUE(PrepareHome(home.path(), true).ok());
  EXPECT_EQ(ReadFile(home / "gpg.conf"), gpgConf);
}

TEST(PgpHomeTest, TakesTheUsersOwnFilesWhenTheySayWhatIsNeeded) {
  TempDir home;
  // Covers the blanks ReadOptions has to drop: an indent, a carriage return, several blanks before
  // the argument and some after it. The default-key line has no part in the checks and must
  // survive.
  const std::string gpgConf =
      "# mine\n  no-default-keyring\r\nkeyring   PUBRING.PGP  \ndefault-key Alice\n";
  // The later 0 overrides 600 and 7200, since the last line of an option decides.
  const std::string agentConf =
      "allow-loopback-pinentry\ndefault-cache-ttl 600\nmax-cache-ttl 7200\n"
      "default-cache-ttl 0\nmax-cache-ttl 0\n";
  WriteFile(home / "gpg.conf", gpgConf);
  WriteFile(home / "gpg-agent.conf", agentConf);
  const Status status = PrepareHome(home.path(), true);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadFile(home / "gpg.conf"), gpgConf);
  EXPECT_EQ(ReadFile(home / "gpg-agent.conf"), agentConf);
}

TEST(PgpHomeTest, RefusesAHomeArrangedOtherwise) {
  const struct {
    const char* name;
    const char* file;
    const char* text;
    const char* reason;
  } cases[] = {
      {"default keyring", "gpg.conf", "keyring PUBRING.PGP\n", "must keep the keys in PUBRING.PGP"},
      {"other keyring", "gpg.conf", "no-default-keyring\nkeyring pubring.kbx\n", "PUBRING.PGP"},
      {"second keyring", "gpg.conf", "no-default-keyring\nkeyring PUBRING.PGP\nkeyring b.gpg\n",
       "no other keyring"},
      {"primary keyring", "gpg.conf",
       "no-default-keyring\nkeyring PUBRING.PGP\nprimary-keyring x.gpg\n", "no other keyring"},
      {"commented out", "gpg.conf", "#no-default-keyring\nkeyring PUBRING.PGP\n", "PUBRING.PGP"},
      {"agent keeps pass phrases", "gpg-agent.conf",
       "allow-loopback-pinentry\ndefault-cache-ttl 0\nmax-cache-ttl 0\nmax-cache-ttl 60\n",
       "\"max-cache-ttl 0\""},
      {"agent without loopback", "gpg-agent.conf", "default-cache-ttl 0\nmax-cache-ttl 0\n",
       "allow-loopback-pinentry"},
      {"agent refusing loopback", "gpg-agent.conf",
       "allow-loopback-pinentry\nno-allow-loopback-pinentry\ndefault-cache-ttl 0\n"
       "max-cache-ttl 0\n",
       "allow-loopback-pinentry"},
  };
  for (const auto& c : cases) {
    // Only the file under test is written. For an agent case the first PrepareHome call makes a
    // valid gpg.conf, so a refusal can come from gpg-agent.conf alone.
    TempDir home;
    WriteFile(home / c.file, c.text);
    // A wrong gpg.conf is refused with or without a pass phrase, a wrong gpg-agent.conf only with
    // one.
    const bool agentOnly = std::string(c.file) == "gpg-agent.conf";
    // Without a pass phrase to hand over, the agent's settings do not matter.
    EXPECT_EQ(PrepareHome(home.path(), false).ok(), agentOnly) << c.name;
    const Status status = PrepareHome(home.path(), true);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message().rfind(home / c.file, 0), 0u) << c.name << ": " << status.message();
    EXPECT_NE(status.message().find(c.reason), std::string::npos)
        << c.name << ": " << status.message();
    EXPECT_EQ(ReadFile(home / c.file), c.text) << c.name;
  }
}

TEST(PgpHomeTest, RefusesWhatOtherUsersCouldChange) {
  const std::vector<std::string> files = {"", "gpg.conf", "gpg-agent.conf", "PUBRING.PGP",
                                          "PUBRING.IDX"};
  for (const std::string& file : files) {
    // 0720 and 0702 set just one of the two write bits each, the group's 0020 and the others'
    // 0002, so each bit is shown to be enough by itself.
    for (const mode_t mode : {0777, 0770, 0720, 0702}) {
      const std::string name = (file.empty() ? "the home" : file) + " mode " + std::to_string(mode);
      TempDir home;
      // The files must exist before chmod, and be good in other respects, so that the mode is the
      // one reason to refuse. The ring and index are written by hand because PrepareHome makes
      // only the configuration files.
      ASSERT_TRUE(PrepareHome(home.path(), true).ok()) << name;
      WriteFile(home / "PUBRING.PGP", "");
      WriteFile(home / "PUBRING.IDX", "");
      const std::string path = file.empty() ? home.path() : home / file;
      ASSERT_EQ(chmod(path.c_str(), mode), 0) << name;
      // PrepareHome does not look at the home's own mode, so that case needs CheckHomeDirectory.
      // Passing false shows that the mode of gpg-agent.conf counts even when its settings do not.
      const Status status =
          file.empty() ? CheckHomeDirectory(home.path()) : PrepareHome(home.path(), false);
      char octal[8];
      snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
      const std::string what = file.empty()            ? "the PGP directory "
                               : file == "PUBRING.PGP" ? "the key ring "
                               : file == "PUBRING.IDX" ? "the key index "
                                                       : "";
      EXPECT_EQ(status.message(), what + path + " can be changed by other users (mode " + octal +
                                      "): chmod go-w " + path)
          << name;
    }
  }
  // What the set-up makes, and files only the user (and others, to read) may use, are fine.
  TempDir home;
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  ASSERT_TRUE(CheckHomeDirectory(home.path()).ok());
  ASSERT_TRUE(PrepareHome(home.path(), true).ok());
  WriteFile(home / "PUBRING.PGP", "");
  ASSERT_EQ(chmod((home / "PUBRING.PGP").c_str(), 0644), 0);
  EXPECT_TRUE(PrepareHome(home.path(), true).ok());

  // Another user's file; only root can make one.
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user's needs root";
  // Reached only as root, since GTEST_SKIP leaves the function; checks that need no root have to
  // stand above it. The number 12345 only has to differ from root's 0.
  ASSERT_EQ(chown((home / "gpg.conf").c_str(), 12345, 12345), 0);
  EXPECT_EQ(PrepareHome(home.path(), false).message(),
            (home / "gpg.conf") +
                " belongs to user 12345, not to you: make it yours (chown) or "
                "use a PGP directory of your own");
  ASSERT_EQ(chown(home.path().c_str(), 12345, 12345), 0);
  EXPECT_EQ(CheckHomeDirectory(home.path()).message(),
            "the PGP directory " + home.path() +
                " belongs to user 12345, not to you: make it yours (chown) or use a PGP directory "
                "of your own");
}

TEST(PgpHomeTest, KeyRingMustBeTheHomesRing) {
  TempDir dir;
  const std::string home = dir / "pgp";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  WriteFile(home + "/PUBRING.PGP", "");
  // A ring of the right name in the wrong directory, to show that the name alone is not enough.
  WriteFile(dir / "PUBRING.PGP", "");
  ASSERT_EQ(symlink((home + "/PUBRING.PGP").c_str(), (dir / "link.pgp").c_str()), 0);
  ASSERT_EQ(symlink(home.c_str(), (dir / "pgplink").c_str()), 0);
  // In order: the exact path, another case, dots, a linked directory with another case, and a link
  // of another name. On a file system with case the second and fourth do not exist and pass by
  // directory and name.
  for (const std::string& ring :
       {home + "/PUBRING.PGP", home + "/pubring.pgp", home + "/../pgp/PUBRING.PGP",
        dir / "pgplink/Pubring.Pgp", dir / "link.pgp"}) {
    EXPECT_TRUE(CheckKeyRing(home, ring).ok()) << ring;
  }
  // The right name in another directory, the right directory with another name, and a directory
  // that does not exist, where realpath fails and nothing can match.
  for (const std::string& ring :
       {dir / "PUBRING.PGP", home + "/SECRING.PGP", dir / "missing/PUBRING.PGP"}) {
    const Status status = CheckKeyRing(home, ring);
    EXPECT_EQ(status.message(),
              "the key ring " + ring + " is not this PGP's key ring " + home + "/PUBRING.PGP");
  }
}

}  // namespace
}  // namespace pgp
