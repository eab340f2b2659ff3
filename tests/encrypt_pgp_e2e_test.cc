// Kelvo with the real pgp over a throwaway GnuPG home: what it puts in place of a body is what
// stock gpg decrypts to that body, or verifies as signed by the user.

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

namespace {

using testutil::Header;
using testutil::KelvoTree;
using testutil::Text;
using Strings = std::vector<std::string>;
const std::string& kEnd = testutil::kEndLine;

// The tree's pgp/ as the real pgp's directory and GnuPG home, with the user's signing key (pass
// phrase "pw") and Bob's key.
class RealPgpTree : public KelvoTree {
 public:
  RealPgpTree() : KelvoTree("") {
    std::error_code ec;
    std::filesystem::remove(Path("pgp/pgp"), ec);
    std::filesystem::remove(Path("pgp/PUBRING.PGP"), ec);
    std::filesystem::permissions(Path("pgp"), std::filesystem::perms::owner_all, ec);
    ready_ = ok() && std::filesystem::copy_file(KD_BIN_DIR "/pgp", Path("pgp/pgp"), ec) &&
             // Its first run writes the home's configuration.
             Pgp({"-kv"}).exitCode == 0 && MakeKey("Me <me@example.org>", "pw") &&
             MakeKey("Bob <bob@example.org>", "");
  }
  ~RealPgpTree() { Gpgconf({"--kill", "gpg-agent"}); }

  bool ready() const { return ready_; }

  testutil::RunResult Gpg(Strings args) {
    args.insert(args.begin(), {"--homedir", Path("pgp"), "--batch", "--pinentry-mode", "loopback"});
    return testutil::RunProcess("/usr/bin/gpg", args, {"PATH=/usr/bin:/bin"},
                                {.cwd = Path("cwd"), .timeoutSeconds = 60});
  }

 private:
  testutil::RunResult Pgp(const Strings& args) {
    return testutil::RunProcess(Path("pgp/pgp"), args, {"PATH=/usr/bin:/bin"},
                                {.cwd = Path("cwd"), .timeoutSeconds = 60});
  }
  void Gpgconf(Strings args) {
    args.insert(args.begin(), {"--homedir", Path("pgp")});
    testutil::RunProcess("/usr/bin/gpgconf", args, {"PATH=/usr/bin:/bin"},
                         {.cwd = Path("cwd"), .timeoutSeconds = 30});
  }
  bool MakeKey(const std::string& user, const std::string& passPhrase) {
    if (Gpg({"--passphrase", passPhrase, "--quick-gen-key", user, "ed25519", "sign", "never"})
            .exitCode != 0) {
      return false;
    }
    // The primary key's fingerprint: field 10 of the first "fpr" line.
    testutil::RunResult listed = Gpg({"--with-colons", "--list-keys", user});
    size_t fpr = listed.out.find("\nfpr:");
    if (fpr == std::string::npos) return false;
    std::string line = listed.out.substr(fpr + 1, listed.out.find('\n', fpr + 1) - fpr - 1);
    std::string fingerprint;
    for (int field = 0; field < 10 && !line.empty(); ++field) {
      size_t colon = line.find(':');
      fingerprint = line.substr(0, colon);
      line = colon == std::string::npos ? "" : line.substr(colon + 1);
    }
    return Gpg({"--passphrase", passPhrase, "--quick-add-key", fingerprint, "cv25519", "encr",
                "never"})
               .exitCode == 0;
  }

  bool ready_ = false;
};

// The armoured block that stands between the address lines and the end line of message
// `index` (from 0) of an outgoing file.
std::string BodyOf(const std::string& file, int index) {
  size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    at = file.find("-----BEGIN PGP ", at);
    if (at == std::string::npos) return "";
    // A signed message's signature begins a block inside it.
    if (file.compare(at, 29, "-----BEGIN PGP SIGNATURE-----") == 0) {
      --i;
      ++at;
      continue;
    }
    if (i < index) ++at;
  }
  size_t end = file.find(kEnd, at);
  return end == std::string::npos ? "" : file.substr(at, end - at);
}

// Also for lines longer than 255 characters, and a signed line of 255 that begins with "-",
// which PGP's output holds dash-escaped, two characters longer.
TEST(EncryptPgpE2eTest, StockGpgDecryptsAndVerifiesWhatKelvoWrote) {
  RealPgpTree tarno;
  ASSERT_TRUE(tarno.ready());
  const std::string long300 = std::string(150, 'a') + " " + std::string(149, 'b');
  const std::string dash255 = "-" + std::string(254, 'd');
  ASSERT_TRUE(
      tarno.Put("tarno/TARMAIL.REP",
                Text({Header("MAIL", "Bob", "sealed"), "TO: bob@example.org", "", "##PRIVATE##",
                      "Meet me at noon.", "", "Ann", kEnd, "", Header("MAIL", "Bob", "signed"),
                      "##SIGNATURE##", "I said this.", kEnd, "", Header("MAIL", "Bob", "long"),
                      "##PRIVATE##", long300, "short", kEnd, "", Header("MAIL", "Bob", "dash"),
                      "##SIGNATURE##", dash255, kEnd, ""})));
  testutil::RunResult run = tarno.Run("USER=Me <me@example.org>\r\nPASS=pw\r\n", "",
                                      "Enter\nEnter\nEnter\nEnter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string file = tarno.Bytes("tarno/TARMAIL.REP");
  // Both were replaced: no marker and no plain body is left in the file.
  EXPECT_EQ(file.find("##"), std::string::npos) << file;
  EXPECT_EQ(file.find("Meet me"), std::string::npos) << file;
  EXPECT_EQ(file.find("TO: bob@example.org\r\n\r\n-----BEGIN PGP MESSAGE-----"),
            file.find("TO: bob@example.org"));

  struct Case {
    const char* name;
    int block;
    std::string plain;
  } const cases[] = {
      {"encrypted", 0, "Meet me at noon.\r\n\r\nAnn\r\n"},
      {"clear-signed", 1, "I said this.\r\n"},
      {"encrypted, a 300-character line", 2, long300 + "\r\nshort\r\n"},
      {"clear-signed, a 255-character line beginning with -", 3, dash255 + "\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tarno.Put("block.asc", BodyOf(file, c.block))) << c.name;
    std::filesystem::remove(tarno.Path("block.out"));
    testutil::RunResult gpg = tarno.Gpg({"--passphrase", "", "--output", tarno.Path("block.out"),
                                         "--decrypt", tarno.Path("block.asc")});
    EXPECT_EQ(gpg.exitCode, 0) << c.name << ": " << gpg.err;
    EXPECT_EQ(tarno.Bytes("block.out"), c.plain) << c.name;
    if (c.block % 2 == 1) {
      EXPECT_NE(gpg.err.find("Good signature from \"Me <me@example.org>\""), std::string::npos)
          << c.name << ": " << gpg.err;
      testutil::RunResult verified = tarno.Gpg({"--verify", tarno.Path("block.asc")});
      EXPECT_EQ(verified.exitCode, 0) << c.name << ": " << verified.err;
    }
  }
}

// gpg signs as asked and exits 0, and its block begins "-----BEGIN PGP MESSAGE-----" as an
// encrypted one does; the message stays as it came, for gpg -d would show it to anyone.
TEST(EncryptPgpE2eTest, ATemplateThatOnlySignsNeverReplacesAPrivateMessage) {
  RealPgpTree tarno;
  ASSERT_TRUE(tarno.ready());
  struct Case {
    const char* name;
    std::string config;
    std::string marker;
  } const cases[] = {
      {"PRIV", "PRIV= %i \"%a\" -u %u -o %o -sat +clearsig=off\r\n", "##PRIVATE##"},
      {"SIGP", "SIGP= %i \"%a\" -u %u -o %o -sat +clearsig=off\r\n",
       "##PRIVATE##\r\n##SIGNATURE##"},
  };
  for (const Case& c : cases) {
    const std::string old = Text({Header("MAIL", "Bob", "sealed"), "TO: bob@example.org", "",
                                  c.marker, "Meet me at noon.", kEnd, ""});
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old)) << c.name;
    testutil::RunResult run =
        tarno.Run("USER=Me <me@example.org>\r\nPASS=pw\r\n" + c.config, "", "Enter\n");
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old) << c.name;
    EXPECT_EQ(tarno.WindowsShown({"Message NOT encrypted!", "Match:"}),
              (Strings{"Match:", "Message NOT encrypted!"}))
        << c.name;
    EXPECT_FALSE(tarno.Exists("work/MAIL.PGP")) << c.name;
    EXPECT_FALSE(tarno.Exists("work/MAIL.IN")) << c.name;
  }
}

}  // namespace
