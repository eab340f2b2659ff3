// Dravo with the real pgp beside it, over a message from stock gpg in a throwaway GnuPG home:
// what the append puts into TARMAIL.MSG.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"

namespace {

constexpr char kGpg[] = "/usr/bin/gpg";
constexpr char kGpgconf[] = "/usr/bin/gpgconf";
constexpr char kPassPhrase[] = "jane's pass phrase";

// Dravo and pgp installed side by side, so that the directory is also the GnuPG home (the
// set-up the README describes), with a key pair for Jane made there by stock gpg; Tarno's host
// directory and the work directory beside it.
class DravoWithPgp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(testutil::InstallPrograms(Path("bin"), {"dravo", "pgp"}));
    // pgp refuses a home that others could write to, whatever the umask made.
    ASSERT_EQ(chmod(Path("bin").c_str(), 0700), 0);
    for (const char* sub : {"host", "work"}) {
      ASSERT_TRUE(testutil::InstallPrograms(Path(sub), {}));
    }
    // pgp prepares the home before gpg makes a key in it.
    const testutil::RunResult prepared = testutil::RunProcess(
        Path("bin/pgp"), {"-kv"}, {"PATH=/usr/bin:/bin", "PGPPATH=" + Path("bin/")},
        {.cwd = dir_.path()});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    ASSERT_EQ(Gpg({"--pinentry-mode", "loopback", "--passphrase", kPassPhrase, "--quick-gen-key",
                   "Jane <jane@example.org>", "future-default", "default", "never"})
                  .exitCode,
              0);
    ASSERT_TRUE(
        testutil::WriteFile(Path("host/HOSTS.DB"), testutil::HostRecordBytes(true, "C:\\HOST")));
    ASSERT_TRUE(testutil::WriteFile(Path("bin/KELVO.CFG"), "TARNO=C:\\HOST\r\nAPPEND=Y\r\n"));
  }

  void TearDown() override {
    testutil::RunProcess(kGpgconf, {"--homedir", Path("bin"), "--kill", "all"},
                         {"PATH=/usr/bin:/bin"}, {.cwd = "/"});
  }

  std::string Path(std::string_view name) const { return dir_.Path(name); }

  testutil::RunResult Gpg(std::vector<std::string> args) {
    args.insert(args.begin(), {"--homedir", Path("bin"), "--batch"});
    return testutil::RunProcess(kGpg, args, {"PATH=/usr/bin:/bin"}, {.cwd = dir_.path()});
  }

  testutil::TempDir dir_;
};

TEST_F(DravoWithPgp, AppendGivesTheHeaderLinesOnceAnEmptyLineAndExactlyThePlainText) {
  const std::string plain = "Dear Jane,\nthe plain text.\n\n-- \nJoe\n";
  ASSERT_TRUE(testutil::WriteFile(Path("plain.txt"), plain));
  ASSERT_EQ(Gpg({"--armor", "--output", Path("message.asc"), "-r", "jane@example.org", "--encrypt",
                 Path("plain.txt")})
                .exitCode,
            0);
  std::string message;
  ASSERT_TRUE(testutil::ReadFileBytes(Path("message.asc"), &message));
  // As Tarno's macro writes MAIL.PGP: the message's header lines, then the message.
  const std::string headers = "From: Joe <joe@example.org>\r\nTo: Jane\r\nSubject: Hello\r\n";
  ASSERT_TRUE(testutil::WriteFile(Path("work/MAIL.PGP"), headers + message));
  ASSERT_TRUE(testutil::WriteFile(Path("host/TARMAIL.MSG"), "Earlier message\r\n"));

  // A PATH without GnuPG's directory, as a reduced child environment may have.
  const testutil::RunResult run = testutil::RunProcess(
      Path("bin/dravo"), {"-p", kPassPhrase},
      {"PATH=" + Path("work"), "TEMP=" + Path("work"), "DOS_DRIVES=C=" + dir_.path()},
      {.cwd = dir_.path(), .timeoutSeconds = 60});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "pgp: Encrypted, not signed\r\n");

  std::string appended;
  ASSERT_TRUE(testutil::ReadFileBytes(Path("host/TARMAIL.MSG"), &appended));
  EXPECT_EQ(appended, "Earlier message\r\n" + headers +
                          "\r\nDear Jane,\r\nthe plain text.\r\n\r\n-- \r\nJoe\r\n");
  std::string left;
  EXPECT_FALSE(testutil::ReadFileBytes(Path("work/MAIL.PGP"), &left));
  EXPECT_FALSE(testutil::ReadFileBytes(Path("work/MAIL.TXT"), &left));
}

}  // namespace
