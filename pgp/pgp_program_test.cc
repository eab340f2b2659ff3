// pgp as Kelvo and Dravo run it, against stock gpg in a throwaway GnuPG home.

#include "pgp/pgp_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <future>
#include <thread>

#include "pgp/dos_text.h"
#include "pgp/key_index.h"
#include "pgp/test_support.h"
#include "tests/tmux_session.h"

namespace pgp {
namespace {

using testing_support::AgentsOf;
using testing_support::EnvironmentOf;
using testing_support::Exists;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::TestHome;
using testing_support::WriteFile;

// Starts the pgp program as a child process, as a user would, and judges it by its exit status,
// its two output streams and the file it leaves behind, while stock gpg makes or reads the other
// side of the exchange. The fixture gives a test a fresh home with two key pairs: alice_ works
// without a pass phrase, and bob_ needs this one. Tests without the fixture set up their own
// homes, or run pgp with none. Table cases in one test share a home and reuse file names, so a
// case often starts with the output of the case before it, and the checks that a failure leaves no
// file depend on that.
constexpr char kBobPass[] = "bob's pass phrase";

// Every line of a DOS text file ends with CR LF.
bool IsDosText(const std::string& text) {
  // The loop rejects an LF without a CR before it, and the last line then asks for a closing LF,
  // whose CR has been checked by then. So "a\n" fails in the loop, "a\r\nb" fails at the return,
  // and empty text passes. A CR standing alone is not looked for.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return text.empty() || text.back() == '\n';
}

// A fingerprint has 40 hex digits, so this leaves the last six, the form in which the tests pass a
// key to pgp after "0x". substr throws on a string shorter than 34, which is why the tests check a
// new fingerprint for "" before they get here.
std::string Short(const std::string& fingerprint) { return fingerprint.substr(34); }

// GoogleTest builds a new fixture object for each TEST_F, so keys, settings and the key index of
// one test are never seen by another.
class PgpProgramTest : public ::testing::Test {
 protected:
  // Alice is made first, and the tests count on that: hers is the key pgp uses when -u names
  // nobody. A failed ASSERT here keeps the test body from running, so the bodies may cut up both
  // fingerprints without checking them.
  void SetUp() override {
    alice_ = home_.MakeKey("Alice Example <alice@example.org>");
    bob_ = home_.MakeKey("Bob Example <bob@example.org>", kBobPass);
    ASSERT_NE(alice_, "");
    ASSERT_NE(bob_, "");
  }

  // Whether gpg's status lines report a good signature by `fingerprint`'s key.
  static bool GoodSignature(const ProcessResult& gpg, const std::string& fingerprint) {
    // From digit 24 on, a fingerprint gives the 16-digit key id that gpg prints after GOODSIG.
    // Both streams are searched because callers differ: --verify runs with its status on standard
    // output, while --decrypt needs standard output for the text and sends its status to standard
    // error.
    return gpg.out.find("[GNUPG:] GOODSIG " + fingerprint.substr(24)) != std::string::npos ||
           gpg.err.find("[GNUPG:] GOODSIG " + fingerprint.substr(24)) != std::string::npos;
  }

  // Makes a key pair in `other` and adds its public key to home_; returns its fingerprint, or
  // "" on failure.
  std::string AddKeyFrom(const TestHome& other, const std::string& userId) {
    const std::string made = other.MakeKey(userId);
    const std::string file = other / "public.asc";
    // The order matters and || keeps it: no export without a key, and no import without an
    // exported file. The import goes through pgp -ka, not gpg, so the key ring changes the way it
    // does for a user. The secret key never leaves `other`, so what is encrypted to this key
    // cannot be read in home_.
    if (made.empty() ||
        other.Gpg({"--armor", "--yes", "--output", file, "--export", made}).exitCode != 0 ||
        home_.Pgp({"-ka", file}).exitCode != 0) {
      return "";
    }
    return made;
  }

  // Both strings hold full fingerprints, and the tests cut them down to the length that pgp or gpg
  // expects at each place.
  TestHome home_;
  std::string alice_, bob_;
};

// A DOS text with code page 437 letters, a line that clear-signing must dash-escape and a line
// with trailing blanks.
const std::string kMail =
    "Dear Alice,\r\n\r\nGr\x81\xe1"
    "e aus M\x81nchen.\r\n-----BEGIN PGP MESSAGE-----\r\n"
    "ends in blanks  \r\n-- \r\nBob\r\n";

// Each case makes a message with pgp, has gpg read it, then has pgp read it back, so a mistake
// that pgp makes in the same way in both directions still shows up at gpg.
TEST_F(PgpProgramTest, EveryOperationRoundTripsWithStockGpg) {
  // The two -sat cases differ in +clearsig alone, which decides between an armored message and
  // readable text with a signature below it. The flags tell the checks below which shape to
  // expect.
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool encrypted, clear;
  } cases[] = {
      {"encrypt", {"-eat", "+clearsig=off"}, true, false},
      {"sign and encrypt", {"-seat", "+clearsig=off"}, true, false},
      {"armored signed message", {"-sat", "+clearsig=off"}, false, false},
      {"clear-signed text", {"-sat", "+clearsig=on"}, false, true},
  };
  for (const auto& c : cases) {
    const std::string in = home_ / "MAIL.IN", out = home_ / "MAIL.PGP", text = home_ / "MAIL.TXT";
    WriteFile(in, kMail);
    // The recipient is named in the -sat cases too, where nothing may be encrypted to her. The
    // DECRYPTION_OKAY check further down proves that for the armored signed message.
    std::vector<std::string> args = {in, "0x" + Short(alice_), "-u", "Bob", "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult made = home_.Pgp(args, kBobPass);
    ASSERT_EQ(made.exitCode, 0) << c.name << ": " << made.err;
    // Success is silent when pgp makes a message; a stray warning would fail here.
    EXPECT_EQ(made.err, "") << c.name;
    const std::string armored = ReadFile(out).value_or("<missing>");
    EXPECT_TRUE(IsDosText(armored)) << c.name;
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // Masking with 0777 drops the file type bits, so what is compared is the permissions: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;

    if (c.clear) {
      // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
      // test. The prefix shows the code page 437 bytes unchanged and the "- " put before the line
      // that starts with dashes. The literal is split after \xe1 because a hex escape would take
      // the following letter e as another digit.
      EXPECT_EQ(armored.rfind("-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\n"
                              "Dear Alice,\r\n\r\nGr\x81\xe1"
                              "e aus M\x81nchen.\r\n"
                              "- -----BEGIN PGP MESSAGE-----\r\n",
                              0),
                0u)
          << c.name << ":\n"
          << armored;
      const ProcessResult verified = home_.Gpg({"--status-fd", "1", "--verify", out});
      EXPECT_EQ(verified.exitCode, 0) << c.name << ": " << verified.err;
      EXPECT_TRUE(GoodSignature(verified, bob_)) << c.name << ": " << verified.out;
    } else {
      EXPECT_EQ(armored.rfind("-----BEGIN PGP MESSAGE-----\r\n", 0), 0u) << c.name;
      const ProcessResult decrypted = home_.Gpg({"--status-fd", "2", "--decrypt", out});
      EXPECT_EQ(decrypted.exitCode, 0) << c.name << ": " << decrypted.err;
      EXPECT_EQ(decrypted.out, kMail) << c.name;
      // Compares two truth values, so it fails both when an encrypted message was not decrypted
      // and when a message that should be merely signed turns out to be encrypted.
      EXPECT_EQ(decrypted.err.find("[GNUPG:] DECRYPTION_OKAY") != std::string::npos, c.encrypted)
          << c.name;
      // The std::string makes this a comparison of characters; two plain const char pointers would
      // be compared as addresses. Of the cases that reach this branch, "encrypt" is the one
      // without a signature.
      EXPECT_EQ(GoodSignature(decrypted, bob_), c.name != std::string("encrypt")) << c.name;
    }

    // And back with pgp, as Dravo runs it.
    const ProcessResult decoded = home_.Pgp({out, "-o", text});
    ASSERT_EQ(decoded.exitCode, 0) << c.name << ": " << decoded.err;
    // Clear-signed text does not carry trailing blanks.
    const std::string expected =
        c.clear ? "Dear Alice,\r\n\r\nGr\x81\xe1"
                  "e aus M\x81nchen.\r\n"
                  "-----BEGIN PGP MESSAGE-----\r\nends in blanks\r\n--\r\nBob\r\n"
                : kMail;
    EXPECT_EQ(ReadFile(text), expected) << c.name;
    // Stops before the time of signing, which differs from run to run; the check below therefore
    // compares just the start of the line.
    const std::string signature =
        "pgp: Good signature from \"Bob Example <bob@example.org>\" (0x" + Short(bob_) + "), made ";
    if (c.name == std::string("encrypt")) {
      EXPECT_EQ(decoded.err, "pgp: Encrypted, not signed\r\n") << c.name;
    } else {
      EXPECT_EQ(decoded.err.rfind(signature, 0), 0u) << c.name << ": " << decoded.err;
      EXPECT_TRUE(IsDosText(decoded.err)) << c.name;
    }
  }
}

// Whatever line ends the sender used, decoded text must have CR LF: LF gains a CR, and CR LF must
// not turn into CR CR LF.
TEST_F(PgpProgramTest, MessagesFromStockGpgDecodeToDosText) {
  const std::string dos = "line one\r\n\r\nline three\r\n";
  // The last case holds a NUL, so its strings are built with an explicit length of 5; without it
  // they would end before the first byte. Its two LF bytes must come out without an added CR,
  // because data of this kind is not text.
  const struct {
    const char* name;
    std::string plain;
    std::vector<std::string> gpgArgs;
    std::string decoded;
  } cases[] = {
      {"encrypted from CR LF text", dos, {"--armor", "--encrypt", "-r", alice_}, dos},
      {"encrypted from LF text",
       "line one\n\nline three\n",
       {"--armor", "--encrypt", "-r", alice_},
       dos},
      {"encrypted in text mode",
       "line one\n\nline three\n",
       {"--armor", "--textmode", "--encrypt", "-r", alice_},
       dos},
      {"binary encryption", "line one\n\nline three\n", {"--encrypt", "-r", alice_}, dos},
      {"signed", "line one\n\nline three\n", {"--armor", "--sign", "-u", alice_}, dos},
      {"clear-signed", "line one\n\nline three\n", {"--clearsign", "-u", alice_}, dos},
      {"binary data stays as it is",
       std::string("\x00\x01\n\xff\n", 5),
       {"--armor", "--encrypt", "-r", alice_},
       std::string("\x00\x01\n\xff\n", 5)},
  };
  for (const auto& c : cases) {
    const std::string plain = home_ / "plain", message = home_ / "MAIL.PGP";
    const std::string text = home_ / "MAIL.TXT";
    WriteFile(plain, c.plain);
    // --yes lets gpg overwrite the MAIL.PGP of the case before; without it gpg would refuse or
    // ask. The input file has to come last, after the command in gpgArgs.
    std::vector<std::string> args = {"--yes", "--output", message};
    args.insert(args.end(), c.gpgArgs.begin(), c.gpgArgs.end());
    args.push_back(plain);
    ASSERT_EQ(home_.Gpg(args).exitCode, 0) << c.name;
    const ProcessResult decoded = home_.Pgp({message, "-o", text});
    ASSERT_EQ(decoded.exitCode, 0) << c.name << ": " << decoded.err;
    EXPECT_EQ(ReadFile(text), c.decoded) << c.name;
  }
}

// Armored output of stock gpg for `args` over `plain`.
std::string FromGpg(const TestHome& home, const std::string& plain,
                    const std::vector<std::string>& args) {
  // Uses the same two file names on each call, which --yes allows, so the returned string is the
  // one copy that survives the next call.
  WriteFile(home / "gpg.in", plain);
  std::vector<std::string> all = {"--yes", "--armor", "--output", home / "gpg.out"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(home / "gpg.in");
  // A marker is returned in place of a failure, because a helper with a return value cannot use
  // ASSERT. The marker then shows up in the caller's comparison as the text that was found.
  if (home.Gpg(all).exitCode != 0) return "<gpg failed>";
  return ReadFile(home / "gpg.out").value_or("<missing>");
}

// A decode puts out the contents of the messages and drops what stands around them, so that text
// nobody signed cannot pass for part of a signed message.
TEST_F(PgpProgramTest, DecodeWritesOnlyWhatTheMessagesHold) {
  const std::string encrypted = FromGpg(home_, "first secret\n", {"-r", alice_, "-e"});
  const std::string clearSigned =
      FromGpg(home_, "second, no line end", {"-u", alice_, "--clearsign"});
  const std::string stored = FromGpg(home_, "stored\r\n", {"--store"});
  // Has no "pgp: " in front, because with several messages "message 2 of 2: " comes between that
  // and the verdict.
  const std::string good =
      "Good signature from \"Alice Example <alice@example.org>\" (0x" + Short(alice_) + "), made ";
  // The clear-signed text was written without a final line end, yet decodes to one with CR LF.
  // With two messages the texts follow each other directly, in the order of the mail.
  const struct {
    const char* name;
    std::string mail;
    std::string text;
    std::vector<std::string> verdicts;  // the start of each line on standard error
  } cases[] = {
      {"header lines above an encrypted message, as Tarno writes it",
       "From: Bob\r\nTo: Alice\r\nSubject: hi\r\n" + encrypted,
       "first secret\r\n",
       {"pgp: Encrypted, not signed\r\n"}},
      {"unsigned text after a clear-signed message is left out",
       clearSigned + "P.S. also pay Eve\r\n",
       "second, no line end\r\n",
       {"pgp: " + good}},
      {"two messages and the text around them",
       "From: Bob\r\n\r\n" + encrypted + "\r\nNext:\n" + clearSigned + "--\r\n",
       "first secret\r\nsecond, no line end\r\n",
       {"pgp: message 1 of 2: Encrypted, not signed\r\n", "pgp: message 2 of 2: " + good}},
      {"neither signed nor encrypted",
       stored,
       "stored\r\n",
       {"pgp: Neither signed nor encrypted\r\n"}},
  };
  for (const auto& c : cases) {
    WriteFile(home_ / "MAIL.PGP", c.mail);
    const ProcessResult decoded = home_.Pgp({home_ / "MAIL.PGP", "-o", home_ / "MAIL.TXT"});
    EXPECT_EQ(decoded.exitCode, 0) << c.name << ": " << decoded.err;
    EXPECT_EQ(ReadFile(home_ / "MAIL.TXT"), c.text) << c.name;
    // `at` is the offset of the current line on standard error and moves past one CR LF per
    // verdict. After the last verdict it must equal the length: a surplus line leaves it short,
    // and a line without its CR LF leaves it at npos.
    size_t at = 0;
    for (const std::string& verdict : c.verdicts) {
      EXPECT_EQ(decoded.err.compare(at, verdict.size(), verdict), 0)
          << c.name << ": " << decoded.err;
      at = decoded.err.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    EXPECT_EQ(at, decoded.err.size()) << c.name << ": one line per message: " << decoded.err;
  }
}

// With +verdict=on the lines from standard error are also written above the text they speak of,
// and a closing line counts the text that was left out. Without the setting, or with it off, the
// file holds the text alone.
TEST_F(PgpProgramTest, TheVerdictGoesIntoTheOutputWhenAskedFor) {
  const std::string encrypted = FromGpg(home_, "first secret\n", {"-r", alice_, "-e"});
  const std::string clearSigned =
      FromGpg(home_, "second, no line end", {"-u", alice_, "--clearsign"});
  // Carol's public key is not added to home_, so her signature can be neither confirmed nor
  // refuted there.
  TestHome other;
  const std::string carol = other.MakeKey("Carol <carol@example.org>");
  ASSERT_NE(carol, "");
  const std::string byCarol = FromGpg(other, "from Carol\r\n", {"-u", carol, "--clearsign"});
  const std::string good =
      "pgp: Good signature from \"Alice Example <alice@example.org>\" (0x" + Short(alice_) + ")";
  const std::string unknown = "pgp: Signature by the unknown key 0x" + Short(carol) +
                              " not checked; add the signer's key with pgp -ka\r\n";
  // Blank lines do not count as left-out text: "From", "To" and an empty line give "2 lines", and
  // the empty line between two messages gives no note at all. In the case with two messages,
  // good.substr(5) removes the five characters of "pgp: " so that the message number can go in
  // between.
  const struct {
    const char* name;
    std::string mail;
    std::vector<std::string> options;
    std::vector<std::string> verdicts;  // the start of each line on standard error
    std::string text;                   // "{N}" stands for the Nth line on standard error
  } cases[] = {
      {"a good signature, and text after the clear-signed block",
       clearSigned + "P.S. also pay Eve\r\n",
       {"+verdict=on"},
       {good},
       "{1}second, no line end\r\npgp: 1 line of text outside the messages was left out\r\n"},
      {"a signature by an unknown key", byCarol, {"+verdict=on"}, {unknown}, "{1}from Carol\r\n"},
      {"an unsigned message below header lines",
       "From: Bob\r\nTo: Alice\r\n\r\n" + encrypted,
       {"+verdict=on"},
       {"pgp: Encrypted, not signed\r\n"},
       "pgp: Encrypted, not signed\r\nfirst secret\r\n"
       "pgp: 2 lines of text outside the messages were left out\r\n"},
      {"two messages",
       encrypted + "\r\n" + clearSigned,
       {"+verdict=on"},
       {"pgp: message 1 of 2: Encrypted, not signed\r\n", "pgp: message 2 of 2: " + good.substr(5)},
       "{1}first secret\r\n{2}second, no line end\r\n"},
      {"without the setting",
       "From: Bob\r\n" + clearSigned + "P.S.\r\n",
       {},
       {good},
       "second, no line end\r\n"},
      {"set off",
       "From: Bob\r\n" + clearSigned,
       {"+verdict=off"},
       {good},
       "second, no line end\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(home_ / "MAIL.PGP", c.mail);
    std::vector<std::string> args = {home_ / "MAIL.PGP", "-o", home_ / "MAIL.TXT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult decoded = home_.Pgp(args);
    ASSERT_EQ(decoded.exitCode, 0) << c.name << ": " << decoded.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < decoded.err.size();) {
      const size_t end = decoded.err.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << c.name;
      // Each line keeps its CR LF, since it is put into the expected file text as it is.
      lines.push_back(decoded.err.substr(at, end + 2 - at));
      at = end + 2;
    }
    // Has to be an ASSERT: the loop below uses the index of a line to reach into c.verdicts.
    ASSERT_EQ(lines.size(), c.verdicts.size()) << c.name << ": " << decoded.err;
    std::string text = c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.verdicts[i], 0), 0u) << c.name << ": " << lines[i];
      const std::string slot = "{" + std::to_string(i + 1) + "}";
      // The signing time in a verdict is not known beforehand, so the expected text takes over the
      // line pgp really printed: "{1}from Carol" becomes the first line of standard error followed
      // by "from Carol". Cases without a slot keep their text, which is how the cases without
      // +verdict=on show that no verdict gets in.
      if (const size_t at = text.find(slot); at != std::string::npos) {
        text.replace(at, slot.size(), lines[i]);
      }
    }
    EXPECT_EQ(ReadFile(home_ / "MAIL.TXT"), text) << c.name;
  }
}

TEST_F(PgpProgramTest, ATamperedMessageAmongGoodOnesFailsTheDecode) {
  const std::string encrypted = FromGpg(home_, "secret\n", {"-r", alice_, "-e"});
  std::string tampered = FromGpg(home_, "pay Bob 10\n", {"-u", alice_, "--clearsign"});
  // Both phrases have ten characters. The armor and the signature stay as they were, so the
  // message still reads as a signed one and fails on its content alone.
  tampered.replace(tampered.find("pay Bob 10"), 10, "pay Eve 99");
  // The bad message stands in the middle, to show that pgp goes on to the third and still reports
  // on it.
  WriteFile(home_ / "MAIL.PGP", encrypted + tampered + encrypted);
  // A file from before must go as well: kept, it could be taken for the result of this run.
  WriteFile(home_ / "MAIL.TXT", "left from an earlier run\r\n");
  const ProcessResult decoded = home_.Pgp({home_ / "MAIL.PGP", "-o", home_ / "MAIL.TXT"});
  EXPECT_EQ(decoded.exitCode, 1);
  // One bad message among three costs the whole output, the texts of the two good ones included;
  // the last line says how many failed and in which file.
  EXPECT_EQ(decoded.err,
            "pgp: message 1 of 3: Encrypted, not signed\r\n"
            "pgp: message 2 of 3: BAD signature from \"Alice Example <alice@example.org>\" (0x" +
                Short(alice_) +
                "): the text is not what was signed\r\n"
                "pgp: message 3 of 3: Encrypted, not signed\r\n"
                "pgp: 1 of the 3 messages in " +
                (home_ / "MAIL.PGP") + " did not decode or have a BAD signature\r\n");
  EXPECT_FALSE(Exists(home_ / "MAIL.TXT"));
}

TEST_F(PgpProgramTest, DamagedOrForeignMessagesAreReportedAsSuch) {
  const std::string in = home_ / "MAIL.IN", message = home_ / "MAIL.PGP";
  const std::string text = home_ / "MAIL.TXT";
  WriteFile(in, kMail);
  ASSERT_EQ(home_.Pgp({in, "-u", "Alice", "-o", message, "-sat", "+clearsig=on"}).exitCode, 0);
  std::string altered = ReadFile(message).value_or("<missing>");
  // The replacement is padded with two blanks to the ten characters it replaces, so nothing moves
  // but the signed words.
  altered.replace(altered.find("Dear Alice"), 10, "Dear Eve  ");
  WriteFile(message, altered);
  ProcessResult decoded = home_.Pgp({message, "-o", text});
  EXPECT_EQ(decoded.exitCode, 1);
  EXPECT_EQ(decoded.err, "pgp: BAD signature from \"Alice Example <alice@example.org>\" (0x" +
                             Short(alice_) + "): the text is not what was signed\r\n");
  EXPECT_FALSE(Exists(text));

  ASSERT_EQ(home_.Pgp({in, "0x" + Short(alice_), "-o", message, "-eat"}).exitCode, 0);
  std::string damaged = ReadFile(message).value_or("<missing>");
  // Starts in the middle of the file, well away from the armor lines, and moves on to a letter or
  // digit. That keeps the change off CR, LF and padding.
  size_t at = damaged.size() / 2;
  while (!std::isalnum(static_cast<unsigned char>(damaged[at]))) ++at;
  // Picks a letter that differs from the one there and is still valid in base64: A becomes B,
  // anything else becomes A. The armor stays well formed in its characters, and the damage is to
  // the data.
  damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
  WriteFile(message, damaged);
  decoded = home_.Pgp({message, "-o", text});
  EXPECT_EQ(decoded.exitCode, 1);
  EXPECT_EQ(decoded.err, "pgp: decrypting: the message is damaged\r\n");
  EXPECT_FALSE(Exists(text));

  // Signed and encrypted elsewhere, by and for a key that is not here.
  TestHome other;
  const std::string carol = other.MakeKey("Carol <carol@example.org>");
  ASSERT_NE(carol, "");
  WriteFile(other / "plain", "for Carol\n");
  ASSERT_EQ(
      other
          .Gpg({"--armor", "--yes", "--output", message, "-r", carol, "--encrypt", other / "plain"})
          .exitCode,
      0);
  decoded = home_.Pgp({message, "-o", text});
  EXPECT_EQ(decoded.exitCode, 1);
  // Compared up to the opening parenthesis; what pgp lists after it is left open here.
  EXPECT_EQ(decoded.err.rfind("pgp: decrypting: the message is for other keys than the secret "
                              "keys here (",
                              0),
            0u)
      << decoded.err;
  EXPECT_FALSE(Exists(text));
  ASSERT_EQ(other.Gpg({"--yes", "--output", message, "-u", carol, "--clearsign", other / "plain"})
                .exitCode,
            0);
  decoded = home_.Pgp({message, "-o", text});
  // An unknown signer is not a failure: the text is written and the exit status is 0, with a note
  // that the signature was not checked. A BAD signature, above, gives status 1 and no file.
  EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_EQ(decoded.err, "pgp: Signature by the unknown key 0x" + Short(carol) +
                             " not checked; add the signer's key with pgp -ka\r\n");
  EXPECT_EQ(ReadFile(text), "for Carol\r\n");

  // Keys and plain text are no message.
  ASSERT_EQ(other.Gpg({"--armor", "--yes", "--output", message, "--export", carol}).exitCode, 0);
  // Here the reason alone is compared. That these two runs also fail shows in the check at the
  // end: the text decoded from Carol's clear-signed message was still in MAIL.TXT and has to be
  // gone.
  EXPECT_EQ(home_.Pgp({message, "-o", text}).err,
            "pgp: the file holds keys, not a message: add them with pgp -ka\r\n");
  WriteFile(message, "just text\r\n");
  EXPECT_EQ(home_.Pgp({message, "-o", text}).err, "pgp: no PGP message in the file\r\n");
  EXPECT_FALSE(Exists(text));
}

// The runs share one home and therefore one agent socket, so a run that stops the agent while
// another still needs it would show up as a failed run.
TEST_F(PgpProgramTest, TwentyRunsAtOnceInOneHomeAllSucceed) {
  WriteFile(home_ / "plain", kMail);
  ASSERT_EQ(
      home_.Gpg({"--armor", "--output", home_ / "for-bob.asc", "-r", bob_, "-e", home_ / "plain"})
          .exitCode,
      0);
  // Half of them decode a message for Bob, half sign and encrypt to Alice as Bob: both need
  // the agent, which each run starts and stops.
  constexpr int kRuns = 20;
  std::vector<std::future<ProcessResult>> runs;
  for (int i = 0; i < kRuns; ++i) {
    const std::string out = home_ / ("OUT" + std::to_string(i));
    const std::vector<std::string> args =
        i % 2 == 0 ? std::vector<std::string>{home_ / "for-bob.asc", "-o", out}
                   : std::vector<std::string>{
                         home_ / "plain", "0x" + Short(alice_), "-u", "Bob", "-o", out,
                         "-seat",         "+clearsig=off"};
    // `args` is captured by copy because it ends with this pass of the loop, while the thread may
    // still be reading it. std::launch::async is needed too: under the default policy the work may
    // be put off until get(), and the runs would follow one another.
    runs.push_back(std::async(std::launch::async, [&, args] { return home_.Pgp(args, kBobPass); }));
  }
  std::vector<ProcessResult> results;
  // Waits for the whole batch before any result is judged, so the check for agents below looks at
  // a home in which no pgp is running.
  for (std::future<ProcessResult>& run : runs) results.push_back(run.get());
  // Before stock gpg starts an agent of its own below.
  std::vector<pid_t> agents = AgentsOf(home_.path());
  // An agent that was told to stop may need a moment to end. Fifty waits of 100 ms give it about
  // five seconds, and the loop ends as soon as none is left.
  for (int wait = 0; !agents.empty() && wait < 50; ++wait) {
    usleep(100 * 1000);
    agents = AgentsOf(home_.path());
  }
  EXPECT_TRUE(agents.empty()) << "the last run stops the agent";
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(results[i].exitCode, 0) << "run " << i << ": " << results[i].err;
    const std::string out = home_ / ("OUT" + std::to_string(i));
    // Parity picks the check as it picked the command: even runs decoded the message for Bob, odd
    // runs made one that gpg must be able to open and find signed by him.
    if (i % 2 == 0) {
      EXPECT_EQ(ReadFile(out), kMail) << "run " << i;
    } else {
      const ProcessResult decrypted = home_.Gpg({"--status-fd", "2", "--decrypt", out});
      EXPECT_EQ(decrypted.out, kMail) << "run " << i << ": " << decrypted.err;
      EXPECT_TRUE(GoodSignature(decrypted, bob_)) << "run " << i;
    }
  }
}

// Replacing the output by a new file, or deleting it after a failure, suits ordinary files. Done
// to a FIFO, a device or a directory it would destroy something that is not pgp's, so each kind is
// looked at again after the run.
TEST_F(PgpProgramTest, AnOutputThatIsNoFileIsWrittenIntoOrRefusedNeverReplaced) {
  const std::string message = home_ / "MAIL.PGP";
  WriteFile(message, FromGpg(home_, kMail, {"-r", alice_, "-e"}));

  // A FIFO of the user's own gets the text, and stays a FIFO.
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader needs its own thread and has to be started first: opening a FIFO for writing
  // normally waits for a reader, and the other way round. ReadFile returns once pgp has closed its
  // end, so get() below also waits for the complete text.
  std::future<std::string> read =
      std::async(std::launch::async, [&] { return ReadFile(fifo).value_or("<missing>"); });
  const ProcessResult written = home_.Pgp({message, "-o", fifo});
  EXPECT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(read.get(), kMail);
  struct stat info;
  // lstat, not stat, so that a symbolic link put in the FIFO's place would not pass as one.
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // A failed run leaves it too.
  WriteFile(dir / "empty", "");
  // An empty file holds no message, so this run fails after the command line was accepted, the
  // point at which an ordinary output file would be removed. Nobody reads the FIFO now, so a
  // blocking open for writing would hang here.
  EXPECT_EQ(home_.Pgp({dir / "empty", "-o", fifo}).exitCode, 1);
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // A directory is refused, and left.
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  const ProcessResult refused = home_.Pgp({message, "-o", dir.path() + "/sub"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "pgp: cannot write " + dir.path() + "/sub: it is a directory, not a file\r\n");

  // The checks above have run by now; without root the test ends here and is reported as skipped.
  if (geteuid() != 0) GTEST_SKIP() << "making devices and other users' FIFOs needs root";
  // A FIFO of another user's could pass the text on to them.
  ASSERT_EQ(chown(fifo.c_str(), 12345, 12345), 0);
  // Running as root, pgp would have the permission to write here, so the refusal has to come from
  // its own look at the owner.
  const ProcessResult foreign = home_.Pgp({message, "-o", fifo});
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_EQ(foreign.err,
            "pgp: cannot write " + fifo + ": it is a FIFO of another user's, not a file\r\n");
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // A character device (here the null device, made in the test's directory) is written into.
  const std::string null = dir / "null";
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  EXPECT_EQ(home_.Pgp({message, "-o", null}).exitCode, 0);
  // The failing run is the one that matters most here: cleaning up after it must not delete the
  // device. The device number compared below shows that it is still the same one.
  EXPECT_EQ(home_.Pgp({dir / "empty", "-o", null}).exitCode, 1);
  ASSERT_EQ(lstat(null.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(1, 3));
}

// Whoever can write to the home, its settings or the key ring can choose the keys and options pgp
// works with, so it refuses to start work there. Write permission for the group is enough, as
// 0770, 0660 and 0664 show.
TEST_F(PgpProgramTest, AHomeOrFileOthersCanChangeIsRefused) {
  WriteFile(home_ / "MAIL.IN", kMail);
  const struct {
    const char* name;
    std::string path;
    mode_t mode;
    // How the message refers to the path: the directory and the key ring get a few words in front,
    // the two settings files are named by path alone.
    std::string named;
  } cases[] = {
      {"home 0777", home_.path(), 0777, "the PGP directory " + home_.path()},
      {"home 0770", home_.path(), 0770, "the PGP directory " + home_.path()},
      {"gpg.conf 0666", home_ / "gpg.conf", 0666, home_ / "gpg.conf"},
      {"gpg-agent.conf 0660", home_ / "gpg-agent.conf", 0660, home_ / "gpg-agent.conf"},
      {"key ring 0664", home_ / "PUBRING.PGP", 0664, "the key ring " + (home_ / "PUBRING.PGP")},
  };
  for (const auto& c : cases) {
    struct stat before;
    ASSERT_EQ(stat(c.path.c_str(), &before), 0) << c.name;
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0) << c.name;
    char octal[8];
    // Four digits and the closing NUL fit into the eight bytes: 0664 is printed as "0664", the way
    // chmod takes it and pgp reports it.
    snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(c.mode));
    const std::string reason = "pgp: " + c.named + " can be changed by other users (mode " + octal +
                               "): chmod go-w " + c.path + "\r\n";
    // Listing changes nothing and encrypting writes a file; both have to be refused in the same
    // words, before any output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-kv"},
          std::vector<std::string>{home_ / "MAIL.IN", "0x" + Short(alice_), "-o",
                                   home_ / "MAIL.PGP", "-eat"}}) {
      const ProcessResult refused = home_.Pgp(args);
      EXPECT_EQ(refused.exitCode, 1) << c.name;
      EXPECT_EQ(refused.err, reason) << c.name;
      EXPECT_EQ(refused.out, "") << c.name;
    }
    EXPECT_FALSE(Exists(home_ / "MAIL.PGP")) << c.name;
    // Puts the old permissions back, masked to drop the file type bits that stat returns with
    // them. Without this step the next case would be refused for the path of this one, and the
    // listing after the loop would fail.
    ASSERT_EQ(chmod(c.path.c_str(), before.st_mode & 07777), 0) << c.name;
  }
  EXPECT_EQ(home_.Pgp({"-kv"}).exitCode, 0);
}

TEST_F(PgpProgramTest, FindsGnupgWithoutItOnPath) {
  WriteFile(home_ / "MAIL.IN", kMail);
  // Two ways to leave the search without a result: a directory that does not exist, and an empty
  // PATH.
  for (const char* path : {"PATH=/nonexistent", "PATH="}) {
    std::vector<std::string> environment = home_.Environment(kBobPass);
    // Overwrites the first entry, so this depends on Environment() putting PATH there; if the
    // order changed, some other variable would be lost and the test would run with a working PATH.
    environment[0] = path;
    const ProcessResult listed = RunProcess(testing_support::PgpProgram(), {"-kv"}, environment);
    EXPECT_EQ(listed.exitCode, 0) << path << ": " << listed.err;
    // One line each for Alice and Bob, which shows that gpg was really found and run.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << path;
    const ProcessResult signedText = RunProcess(
        testing_support::PgpProgram(),
        {home_ / "MAIL.IN", "-u", "Bob", "-o", home_ / "MAIL.PGP", "-sat", "+clearsig=on"},
        environment);
    EXPECT_EQ(signedText.exitCode, 0) << path << ": " << signedText.err;
  }
}

TEST_F(PgpProgramTest, OnlyOperationsWithAPassPhraseNeedTheAgentsLoopback) {
  // Keeps the two cache settings and omits "allow-loopback-pinentry", so one of the three lines
  // that the refusal below asks for is missing.
  WriteFile(home_ / "gpg-agent.conf", "default-cache-ttl 0\nmax-cache-ttl 0\n");
  WriteFile(home_ / "MAIL.IN", kMail);
  TestHome other;
  ASSERT_NE(other.MakeKey("Carol <carol@example.org>"), "");
  ASSERT_EQ(other.Gpg({"--armor", "--output", other / "carol.asc", "--export", "carol"}).exitCode,
            0);
  // None of these uses a secret key: they read the ring, encrypt to a public key or add one. They
  // must therefore work with the settings as they are, even though PGPPASS is set.
  const struct {
    const char* name;
    std::vector<std::string> args;
  } work[] = {
      {"listing", {"-kv", "*", home_ / "PUBRING.PGP"}},
      {"encrypting", {home_ / "MAIL.IN", "0x" + Short(alice_), "-o", home_ / "MAIL.PGP", "-eat"}},
      {"adding keys", {"-ka", other / "carol.asc"}},
  };
  for (const auto& c : work) {
    const ProcessResult result = home_.Pgp(c.args, kBobPass);
    EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
  }
  const ProcessResult refused = home_.Pgp(
      {home_ / "MAIL.IN", "-u", "Bob", "-o", home_ / "MAIL.SIG", "-sat", "+clearsig=on"}, kBobPass);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "pgp: " + (home_ / "gpg-agent.conf") +
                             " must let the pass phrase through and keep none: it needs the lines "
                             "\"allow-loopback-pinentry\", \"default-cache-ttl 0\" and "
                             "\"max-cache-ttl 0\"\r\n");
  EXPECT_FALSE(Exists(home_ / "MAIL.SIG"));
}

TEST_F(PgpProgramTest, AddingARevocationCertificateSaysWhatItRevoked) {
  // The / joins first and returns a string, to which the two + then add the fingerprint and the
  // suffix. gpg writes this certificate by itself when it makes a key.
  const std::string certificate = home_ / "openpgp-revocs.d/" + alice_ + ".rev";
  std::string text = ReadFile(certificate).value_or("<missing>");
  // gpg stores it with the armor disarmed by a leading colon.
  for (size_t at; (at = text.find(":-----")) != std::string::npos;) text.erase(at, 1);
  WriteFile(home_ / "revoke.asc", text);
  const ProcessResult revoked = home_.Pgp({"-ka", home_ / "revoke.asc"});
  EXPECT_EQ(revoked.exitCode, 0) << revoked.err;
  EXPECT_EQ(revoked.out,
            "revocation certificate applied: the key \"Alice Example <alice@example.org>\" (0x" +
                Short(alice_) + ") is now revoked\r\n");
  EXPECT_EQ(revoked.err, "");

  const ProcessResult again = home_.Pgp({"-ka", home_ / "revoke.asc"});
  // Applying the certificate a second time changes nothing, and pgp treats that as a failure with
  // a reason, so that the user does not believe something was revoked just now.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err, "pgp: nothing in " + (home_ / "revoke.asc") +
                           " changed the key ring: a revocation certificate for a key that is not "
                           "on it, or one applied already?\r\n");
}

TEST(PgpUsageTest, HelpShowsEveryForm) {
  for (const char* option : {"-h", "--help", "-H", "--HELP"}) {
    // No PGPPATH and no pass phrase are passed, so the help has to come without a prepared home.
    const ProcessResult help =
        RunProcess(testing_support::PgpProgram(), {option}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(help.exitCode, 0) << option;
    EXPECT_EQ(help.err, "") << option;
    EXPECT_TRUE(IsDosText(help.out)) << option;
    for (const char* form : {"-eat", "-seat", "-sat +clearsig=on", "-sat +clearsig=off",
                             "pgp IN -o OUT", "pgp -kv", "pgp -ka FILE", "pgp -kg", "--help"}) {
      EXPECT_NE(help.out.find(form), std::string::npos) << option << ": " << form;
    }
  }
  const ProcessResult unknown = RunProcess(
      testing_support::PgpProgram(), {"IN", "-o", "OUT", "--verbose"}, {"PATH=/usr/bin:/bin"});
  // The option is named before the usage text; what the usage says after that is not compared.
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err.rfind("pgp: unknown option --verbose; usage: ", 0), 0u) << unknown.err;
}

TEST(PgpAgentTest, AgentThatCannotStartIsReportedAtOnce) {
  // A home whose path leaves no room for the agent's socket (on systems that keep sockets in
  // the home; elsewhere there is nothing to see).
  TempDir dir;
  // The slash, the 100 letters and "/S.gpg-agent" come to 113 characters before the temporary
  // directory is counted, and a socket address on Linux has room for 108.
  const std::string deep = dir.path() + "/" + std::string(100, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  const ProcessResult socket = RunProcess(
      "/usr/bin/gpgconf", {"--homedir", deep, "--list-dirs", "agent-socket"}, {"PATH=/usr/bin"});
  // gpgconf tells where the agent would put its socket. A short answer means a place outside this
  // home, where the long path does no harm and there is no failure to observe.
  if (socket.out.size() < 108) GTEST_SKIP() << "the agent's socket is not in the home";
  // Listing works in the same home, so the failure below belongs to the agent and not to the long
  // path as such.
  ASSERT_EQ(
      RunProcess(testing_support::PgpProgram(), {"-kv"}, {"PATH=/usr/bin:/bin", "PGPPATH=" + deep})
          .exitCode,
      0);
  WriteFile(deep + "/MAIL.IN", kMail);
  // The time is measured because the right message after a long wait for an agent that never
  // answers would still be a fault to the user. PGPPASS is set below so that a missing pass phrase
  // cannot be the reason for the failure.
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult refused =
      RunProcess(testing_support::PgpProgram(),
                 {deep + "/MAIL.IN", "-o", deep + "/MAIL.PGP", "-sat", "+clearsig=on"},
                 {"PATH=/usr/bin:/bin", "PGPPATH=" + deep, "PGPPASS=x"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err.rfind("pgp: gpg-agent cannot start: the path of its socket " + deep, 0), 0u)
      << refused.err;
  EXPECT_FALSE(Exists(deep + "/MAIL.PGP"));
}

TEST_F(PgpProgramTest, ListingGivesTheKeyIdsAndUserIdsOfGpg) {
  // The user id holds two letters that code page 437 has, one that it lacks and a colon, the
  // character that separates the fields in gpg's machine-readable listing.
  ASSERT_NE(home_.MakeKey("J\xc3\xbcrgen B\xc3\xb6hm: \xc5\x81ukasz <jb@example.org>"), "");
  const ProcessResult listed = home_.Pgp({"-kv", "*", home_ / "PUBRING.PGP"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  EXPECT_TRUE(IsDosText(listed.out));
  const std::vector<TestHome::ColonKey> keys = home_.ColonKeys();
  ASSERT_EQ(keys.size(), 3u);
  size_t start = 0;
  for (const TestHome::ColonKey& key : keys) {
    const size_t end = listed.out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = listed.out.substr(start, end - start);
    start = end + 2;
    EXPECT_EQ(line.substr(0, 3), "pub") << line;
    // The lines have fixed columns: "pub" at 0, the last six digits of the key id at 10 and the
    // user id from 29 to the end. Digits 10 to 15 of the 16-digit key id are those last six.
    EXPECT_EQ(line.substr(10, 6), key.keyId.substr(10)) << line;
    EXPECT_EQ(line.substr(29), Utf8ToCp437(key.userId)) << line;
  }
  // The walk over gpg's keys has to end exactly at the end of the output; a line for a key that
  // gpg does not list would leave something over.
  EXPECT_EQ(start, listed.out.size());
  // The same name written out by hand, so the test does not rest on Utf8ToCp437 alone, which the
  // loop used for its expectation: 0x81 and 0x94 are the umlauts, and the letter without a
  // counterpart becomes "?".
  EXPECT_NE(listed.out.find("  J\x81rgen B\x94hm: ?ukasz <jb@example.org>\r\n"), std::string::npos);

  // The ring may be named in any case, as DOS names are.
  EXPECT_EQ(home_.Pgp({"-kv", "*", home_ / "pubring.pgp"}).out, listed.out);
  TempDir other;
  // pgp works with the ring of its own home. Another path is refused with both names and an empty
  // listing, so the user is not shown the wrong keys.
  const ProcessResult refused = home_.Pgp({"-kv", "*", other / "PUBRING.PGP"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "pgp: the key ring " + (other / "PUBRING.PGP") +
                             " is not this PGP's key ring " + home_.path() + "/PUBRING.PGP\r\n");
}

// The listing marks what Kelvo's pick window would otherwise show as any other key.
TEST(PgpListingTest, KeysThatCannotBeUsedOrLookAlikeAreMarked) {
  TestHome home;
  // Makes a key with gpg --quick-gen-key USER-ID ALGORITHM USAGE EXPIRY; returns its
  // fingerprint.
  const auto make = [&](const std::string& userId, const char* algorithm, const char* usage,
                        const char* expiry, std::vector<std::string> options = {}) {
    // The options of the caller stay in front of the command, where gpg expects them. The empty
    // pass phrase with loopback keeps gpg from asking for one.
    options.insert(options.end(), {"--pinentry-mode", "loopback", "--passphrase", "",
                                   "--quick-gen-key", userId, algorithm, usage, expiry});
    // Takes the last key of the listing for the new one, so keys have to be made one at a time, as
    // the table below does.
    return home.Gpg(options).exitCode == 0 ? home.ColonKeys().back().fingerprint : "";
  };
  // The keys are made while the table is being filled, from top to bottom. The expired one is made
  // with the clock set to the start of 2020 and a life of one day. Bob and his impostor differ in
  // upper and lower case alone, and both get the key id and date, since the listing cannot tell
  // which of them is genuine.
  const struct {
    const char* name;
    std::string fingerprint;
    std::string field;  // from column 30; "(id)" stands for the key's id and date
  } cases[] = {
      {"usable", make("Fresh <fresh@example.org>", "future-default", "default", "never"),
       "Fresh <fresh@example.org>"},
      {"revoked", make("Revoked <revoked@example.org>", "future-default", "default", "never"),
       "Revoked <revoked@example.org> [revoked]"},
      {"expired",
       make("Expired <expired@example.org>", "future-default", "default", "1d",
            {"--faked-system-time", "20200101T000000"}),
       "Expired <expired@example.org> [expired]"},
      {"disabled", make("Disabled <disabled@example.org>", "future-default", "default", "never"),
       "Disabled <disabled@example.org> [disabled]"},
      {"sign only", make("Signs <signs@example.org>", "ed25519", "sign", "never"),
       "Signs <signs@example.org> [no encryption key]"},
      {"Bob", make("Bob Baker <bob@example.org>", "future-default", "default", "never"),
       "Bob Baker <bob@example.org> (id)"},
      {"an impostor of Bob",
       make("bob baker <BOB@EXAMPLE.ORG>", "future-default", "default", "never"),
       "bob baker <BOB@EXAMPLE.ORG> (id)"},
  };
  for (const auto& c : cases) ASSERT_NE(c.fingerprint, "") << c.name;
  // cases[1] is the key to revoke and cases[3] below the one to disable. The table is addressed by
  // position here, so a case added above them would shift the treatment to other keys.
  std::string certificate =
      ReadFile(home / "openpgp-revocs.d/" + cases[1].fingerprint + ".rev").value_or("<missing>");
  for (size_t at; (at = certificate.find(":-----")) != std::string::npos;) certificate.erase(at, 1);
  WriteFile(home / "revoke.asc", certificate);
  ASSERT_EQ(home.Pgp({"-ka", home / "revoke.asc"}).exitCode, 0);
  // gpg reads the edit command from standard input through --command-fd 0, as there is no terminal
  // to type it on.
  ASSERT_EQ(
      home.Gpg({"--command-fd", "0", "--edit-key", cases[3].fingerprint}, "disable\n").exitCode, 0);

  const ProcessResult listed = home.Pgp({"-kv"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  for (const auto& c : cases) {
    const std::string keyId = c.fingerprint.substr(24);
    const size_t at = listed.out.find("/" + keyId.substr(10) + " ");
    ASSERT_NE(at, std::string::npos) << c.name << ":\n" << listed.out;
    // `at` is the slash before the six digits, and nine characters such as "pub   255" stand
    // before it, so at - 9 is the start of the line.
    const std::string line = listed.out.substr(at - 9, listed.out.find("\r\n", at) - (at - 9));
    std::string field = c.field;
    if (const size_t id = field.find("(id)"); id != std::string::npos) {
      // Columns 17 to 26 of the line hold the date. It is taken from the line itself, so the check
      // is that the note repeats the date shown there, next to the full 16-digit id.
      field.replace(id, 4, "(0x" + keyId + " " + line.substr(17, 10) + ")");
    }
    // Kelvo reads the user id from column 30 to the end of the line.
    EXPECT_EQ(line.substr(29), field) << c.name;
  }
}

// The stamp of PUBRING.PGP is how a change of the keys can be noticed from outside, so it has to
// stay the same through listing, encrypting and decoding, and differ after a key was added.
TEST_F(PgpProgramTest, KeyRingChangesExactlyWhenKeysChange) {
  RingStamp before, after;
  ASSERT_TRUE(StampOf(home_ / "PUBRING.PGP", &before).ok());
  const std::string message = home_ / "MAIL.PGP";
  WriteFile(home_ / "MAIL.IN", kMail);
  ASSERT_EQ(home_.Pgp({"-kv", "*", home_ / "PUBRING.PGP"}).exitCode, 0);
  ASSERT_EQ(home_.Pgp({home_ / "MAIL.IN", "0x" + Short(bob_), "-o", message, "-eat"}).exitCode, 0);
  ASSERT_EQ(home_.Pgp({message, "-o", home_ / "MAIL.TXT"}, kBobPass).exitCode, 0);
  ASSERT_TRUE(StampOf(home_ / "PUBRING.PGP", &after).ok());
  EXPECT_TRUE(before == after);

  TestHome other;
  ASSERT_NE(other.MakeKey("Carol <carol@example.org>"), "");
  ASSERT_EQ(other.Gpg({"--armor", "--output", other / "carol.asc", "--export", "carol"}).exitCode,
            0);
  const ProcessResult added = home_.Pgp({"-ka", other / "carol.asc"});
  EXPECT_EQ(added.exitCode, 0) << added.err;
  EXPECT_EQ(added.out, "1 key added, 0 already on the key ring\r\n");
  ASSERT_TRUE(StampOf(home_ / "PUBRING.PGP", &after).ok());
  EXPECT_FALSE(before == after);
  EXPECT_EQ(home_.ColonKeys().size(), 3u);

  // The key index written before does not hide the new key.
  WriteFile(home_ / "MAIL.IN", kMail);
  // Alice and Bob are keys 0 and 1, so index 2 is Carol, who was added last. The listing and
  // encryption above ran before she was there.
  const ProcessResult sent = home_.Pgp(
      {home_ / "MAIL.IN", "0x" + Short(home_.ColonKeys()[2].fingerprint), "-o", message, "-eat"});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  // Her secret key exists in `other` alone, so a successful decryption there proves that the right
  // key was chosen.
  EXPECT_EQ(other.Gpg({"--decrypt", message}).out, kMail);

  const ProcessResult again = home_.Pgp({"-ka", other / "carol.asc"});
  EXPECT_EQ(again.out, "0 keys added, 1 already on the key ring\r\n");
  const ProcessResult noKeys = home_.Pgp({"-ka", home_ / "MAIL.IN"});
  EXPECT_EQ(noKeys.exitCode, 1);
  EXPECT_EQ(noKeys.err, "pgp: no keys in " + (home_ / "MAIL.IN") + "\r\n");
}

TEST_F(PgpProgramTest, AKeyIndexOthersCouldChangeOrThatLiesNeverPicksTheWrongKey) {
  // Carla's secret key stays in her own home, so that what is encrypted to her cannot be read
  // here and what is encrypted to Bob can be read here only.
  TestHome carlas;
  const std::string carla = AddKeyFrom(carlas, "Carla <carla@example.org>");
  ASSERT_NE(carla, "");
  const std::string index = home_ / "PUBRING.IDX";
  // The listing is run for its side effect: it leaves PUBRING.IDX, which the next line reads.
  ASSERT_EQ(home_.Pgp({"-kv"}).exitCode, 0);
  const std::string honest = ReadFile(index).value_or("<missing>");
  std::string swapped = honest;
  ASSERT_NE(swapped.find(" " + bob_ + " "), std::string::npos) << swapped;
  // The blanks on both sides make sure a whole field is replaced, and they account for the + 2 in
  // the length. Both fingerprints have 40 digits, so the forged index keeps its size and differs
  // in the key alone.
  swapped.replace(swapped.find(" " + bob_ + " "), bob_.size() + 2, " " + carla + " ");

  const std::string in = home_ / "MAIL.IN", out = home_ / "MAIL.PGP";
  WriteFile(in, kMail);
  const std::vector<std::string> toBob = {in, "0x" + Short(bob_), "-o", out, "-eat"};
  // The permissions decide before the content does: with mode 0666 even the honest index is
  // refused. With mode 0600 the forged one does not stop pgp, which finds the mismatch and still
  // encrypts to Bob.
  const struct {
    const char* name;
    std::string text;
    mode_t mode;
    std::string refusal;  // empty: encrypted to Bob
  } cases[] = {
      {"the index as written", honest, 0600, ""},
      {"Bob's fingerprint swapped for Carla's", swapped, 0600, ""},
      {"others may write it", honest, 0666,
       "pgp: the key index " + index + " can be changed by other users (mode 0666): chmod go-w " +
           index + "\r\n"},
      {"others may write it, and did", swapped, 0666,
       "pgp: the key index " + index + " can be changed by other users (mode 0666): chmod go-w " +
           index + "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(index, c.text);
    ASSERT_EQ(chmod(index.c_str(), c.mode), 0) << c.name;
    const ProcessResult sent = home_.Pgp(toBob);
    if (!c.refusal.empty()) {
      EXPECT_EQ(sent.exitCode, 1) << c.name;
      EXPECT_EQ(sent.err, c.refusal) << c.name;
      // The cases before this one encrypted successfully to the same path, so this also shows that
      // the refusal removed their file.
      EXPECT_FALSE(Exists(out)) << c.name;
      continue;
    }
    ASSERT_EQ(sent.exitCode, 0) << c.name << ": " << sent.err;
    // Decoding as Bob alone would not reveal a message encrypted to both of them, so Carla's
    // attempt has to fail as well.
    EXPECT_NE(carlas.Gpg({"--decrypt", out}).exitCode, 0) << c.name << ": Carla can read it";
    const ProcessResult read = home_.Pgp({out, "-o", home_ / "MAIL.TXT"}, kBobPass);
    EXPECT_EQ(read.exitCode, 0) << c.name << ": " << read.err;
    EXPECT_EQ(ReadFile(home_ / "MAIL.TXT"), kMail) << c.name;
    // A lying index is replaced by one made from the ring.
    EXPECT_EQ(ReadFile(index), honest) << c.name;
  }
}

TEST_F(PgpProgramTest, EncryptionToSelfCanBeReadByTheRecipientAndTheSender) {
  TestHome carlas;
  const std::string carla = AddKeyFrom(carlas, "Carla <carla@example.org>");
  ASSERT_NE(carla, "");
  const std::string in = home_ / "MAIL.IN", out = home_ / "MAIL.PGP", text = home_ / "MAIL.TXT";
  WriteFile(in, kMail);
  // In the third case -u is followed directly by -eat: a -u without a name stands for the default
  // key. The last two cases show that leaving the setting out means the same as switching it off.
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Whether the sender reads it, with Bob's pass phrase, or without one (then only Alice's
    // key, the default key, can have been used).
    bool senderReads;
    const char* senderPass;
  } cases[] = {
      {"as Bob, encrypted",
       {"-u", "Bob", "-eat", "+clearsig=off", "+encrypttoself=on"},
       true,
       kBobPass},
      {"as Bob, signed and encrypted", {"-u", "Bob", "-seat", "+encrypttoself=on"}, true, kBobPass},
      {"with the default key", {"-u", "-eat", "+encrypttoself=on"}, true, nullptr},
      {"not to self", {"-u", "Bob", "-eat", "+encrypttoself=off"}, false, kBobPass},
      {"without the setting", {"-u", "Bob", "-eat"}, false, kBobPass},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {in, "0x" + Short(carla), "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult sent = home_.Pgp(args, kBobPass);
    ASSERT_EQ(sent.exitCode, 0) << c.name << ": " << sent.err;
    // Carla's home lacks Bob's key: gpg reads the message but cannot check his signature.
    const ProcessResult carlaReads = carlas.Gpg({"--status-fd", "2", "--decrypt", out});
    // The exit status of gpg is not used here, since the signature it cannot check would affect
    // it; the status line speaks of the decryption alone.
    EXPECT_NE(carlaReads.err.find("[GNUPG:] DECRYPTION_OKAY"), std::string::npos)
        << c.name << ": " << carlaReads.err;
    EXPECT_EQ(carlaReads.out, kMail) << c.name;
    const ProcessResult senderReads = home_.Pgp({out, "-o", text}, c.senderPass);
    EXPECT_EQ(senderReads.exitCode, c.senderReads ? 0 : 1) << c.name << ": " << senderReads.err;
    // When the sender cannot read the message, the text file from the case before has to be gone
    // as well, and "<missing>" is what the comparison then finds.
    EXPECT_EQ(ReadFile(text).value_or("<missing>"), c.senderReads ? kMail : "<missing>") << c.name;
  }

  // A sender whose own key cannot be encrypted to is told so, and nothing is written.
  ASSERT_EQ(home_
                .Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                      "Signer <signer@example.org>", "ed25519", "sign", "never"})
                .exitCode,
            0);
  // A part of the user id, "signer@", is enough to pick the sender. His key is an ed25519 key for
  // signing, with no part that could be encrypted to, so +encrypttoself cannot be carried out.
  const ProcessResult refused =
      home_.Pgp({in, "0x" + Short(carla), "-u", "signer@", "-o", out, "-eat", "+encrypttoself=on"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err.rfind("pgp: +encrypttoself: the key 0x", 0), 0u) << refused.err;
  EXPECT_NE(refused.err.find("(Signer <signer@example.org>) has no key for encryption\r\n"),
            std::string::npos)
      << refused.err;
  // The loop above left a message under this name, so the refusal must have removed it; pgp does
  // not fall back to encrypting to Carla alone.
  EXPECT_FALSE(Exists(out));
}

TEST_F(PgpProgramTest, TwoKeysSharingTheDigitsAreAnError) {
  TempDir scratch;
  // Returns the digits that both keys share, or "" if the pair could not be made.
  const std::string digits = testing_support::MakeTwinKeys(scratch / "twins.asc");
  ASSERT_NE(digits, "");
  ASSERT_EQ(home_.Pgp({"-ka", scratch / "twins.asc"}).exitCode, 0);
  const ProcessResult listed = home_.Pgp({"-kv"});
  size_t shown = 0;
  // Counts the lines with these digits. The slash before and the blank after them make it match
  // the id column and not a user id that happens to contain the same characters.
  for (size_t at = listed.out.find("/" + digits + " "); at != std::string::npos;
       at = listed.out.find("/" + digits + " ", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, 2u) << listed.out;

  WriteFile(home_ / "MAIL.IN", kMail);
  // The old file must not survive: it could be sent as if it were the message that was refused.
  WriteFile(home_ / "MAIL.PGP", "left from an earlier run\r\n");
  const ProcessResult refused = home_.Pgp({home_ / "MAIL.IN", "0x" + digits, "-u", "Bob", "-o",
                                           home_ / "MAIL.PGP", "-eat", "+clearsig=off"});
  EXPECT_EQ(refused.exitCode, 1);
  // Six digits do not settle which key is meant, and guessing could encrypt to a stranger, so pgp
  // gives the number of matches and stops.
  EXPECT_EQ(refused.err.rfind("pgp: 2 keys on the key ring have the id 0x" + digits + ": ", 0), 0u)
      << refused.err;
  EXPECT_FALSE(Exists(home_ / "MAIL.PGP"));
}

TEST_F(PgpProgramTest, WrongOrMissingPassPhraseFailsEvenRightAfterACorrectOne) {
  const std::string in = home_ / "MAIL.IN", out = home_ / "MAIL.PGP";
  WriteFile(in, kMail);
  const std::vector<std::string> sign = {in,     "0x" + Short(alice_), "-u", "bob", "-o", out,
                                         "-sat", "+clearsig=on"};
  ASSERT_EQ(home_.Pgp(sign, kBobPass).exitCode, 0);
  // The wrong phrase differs from Bob's in the case of its last letter. An empty PGPPASS is
  // treated like an unset one, with the advice to set it, not as a wrong pass phrase.
  const struct {
    const char* name;
    const char* passPhrase;
    std::string reason;
  } cases[] = {
      {"wrong", "bob's pass phrasE", "pgp: signing: wrong pass phrase (PGPPASS)\r\n"},
      {"missing", nullptr, "pgp: signing: no pass phrase given (set PGPPASS)\r\n"},
      {"empty", "", "pgp: signing: no pass phrase given (set PGPPASS)\r\n"},
  };
  for (const auto& c : cases) {
    // Signs correctly right before each bad attempt. An agent that remembered the phrase from this
    // run would let the next one through.
    ASSERT_EQ(home_.Pgp(sign, kBobPass).exitCode, 0) << c.name;
    // Makes sure there is a file to lose; otherwise its absence below would prove nothing.
    ASSERT_TRUE(Exists(out));
    const ProcessResult refused = home_.Pgp(sign, c.passPhrase);
    EXPECT_EQ(refused.exitCode, 1) << c.name;
    EXPECT_EQ(refused.err, c.reason) << c.name;
    EXPECT_FALSE(Exists(out)) << c.name;
  }

  // Decoding a message for Bob.
  ASSERT_EQ(home_.Pgp({in, "0x" + Short(bob_), "-o", out, "-eat"}).exitCode, 0);
  ASSERT_EQ(home_.Pgp({out, "-o", home_ / "MAIL.TXT"}, kBobPass).exitCode, 0);
  const ProcessResult refused = home_.Pgp({out, "-o", home_ / "MAIL.TXT"}, "guess");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "pgp: decrypting: wrong pass phrase (PGPPASS)\r\n");
  EXPECT_FALSE(Exists(home_ / "MAIL.TXT"));

  // No agent stays, and none ever saw PGPPASS. An agent told to stop may take a moment to
  // end after its socket has gone, so it is given a few seconds.
  std::vector<pid_t> agents = AgentsOf(home_.path());
  for (int wait = 0; !agents.empty() && wait < 50; ++wait) {
    for (pid_t agent : agents) {
      // A process's environment can be read by its user's other processes, so the pass phrase must
      // not be handed on to the agent. This looks at agents still alive at this moment; with none
      // left the loop does not run.
      for (const std::string& variable : EnvironmentOf(agent)) {
        EXPECT_NE(variable.rfind("PGPPASS", 0), 0u) << variable;
      }
    }
    usleep(100 * 1000);
    agents = AgentsOf(home_.path());
  }
  for (pid_t agent : agents) ADD_FAILURE() << "gpg-agent " << agent << " still runs for the home";
}

TEST_F(PgpProgramTest, EveryOtherCommandLineFailsWithoutOutput) {
  const std::string in = home_ / "MAIL.IN", out = home_ / "OUT";
  WriteFile(in, kMail);
  // A message that a cut encryption command must not decode.
  const std::string message = home_ / "MAIL.PGP";
  ASSERT_EQ(home_.Pgp({in, "0x" + Short(alice_), "-o", message, "-eat"}).exitCode, 0);
  const std::string key = "0x" + Short(alice_);
  // Several of these are a proper command with its end missing. Without -eat, a line that names a
  // message, a recipient and an output looks much like a decode, and carrying it out would write
  // the plain text to the file meant for the encrypted mail.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {message, key, "-u", "Bob", "-o", out},
      {message, key, "-u", "Bob", "-o", out, "-sat"},
      {message, key, "-o", out, "-e"},
      {message, "-o", out, "-t"},
      {in, key, "-o", out, "-eat", "+force"},
      {in, "Alice", "-o", out, "-eat"},
      {"-kv", "alice"},
      {in, "0x123456", "-o", out, "-eat"},
      {home_ / "missing", key, "-o", out, "-eat"},
      {in, "-o", out},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string name;
    for (const std::string& arg : args) name += " " + arg;
    // The pass phrase is the right one, so its absence cannot be what makes a case fail.
    const ProcessResult result = home_.Pgp(args, kBobPass);
    EXPECT_EQ(result.exitCode, 1) << name;
    EXPECT_EQ(result.err.rfind("pgp: ", 0), 0u) << name << ": " << result.err;
    // The first CR LF has to be the last two characters, which means one complete line and nothing
    // after it. Without a CR LF, find returns npos and the check fails too.
    EXPECT_EQ(result.err.find("\r\n"), result.err.size() - 2) << name << ": one line";
    EXPECT_EQ(result.out, "") << name;
    EXPECT_FALSE(Exists(out)) << name;
  }
  // Names the input again as the output, spelled with "/./" so that comparing the two strings
  // would not notice. The usual removal of the output after a failure would delete the user's own
  // text here, hence the check that it is unchanged.
  const ProcessResult same = home_.Pgp({in, key, "-o", home_.path() + "/./MAIL.IN", "-eat"});
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_EQ(ReadFile(in), kMail);
}

TEST(PgpHomeSetupTest, HomeIsWherePgpWasStartedWithoutPgppath) {
  TempDir dir;
  // The link stands in an empty directory and its target elsewhere. The home has to be the
  // directory of the path pgp was started by, not the one the link leads to.
  ASSERT_EQ(symlink(testing_support::PgpProgram().c_str(), (dir / "pgp").c_str()), 0);
  const ProcessResult listed =
      RunProcess(dir / "pgp", {"-kv", "*", dir / "PUBRING.PGP"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // The line ends on both sides make this match a complete line of the settings, not a part of a
  // comment or of a longer name.
  EXPECT_NE(ReadFile(dir / "gpg.conf").value_or("<missing>").find("\nkeyring PUBRING.PGP\n"),
            std::string::npos);
  EXPECT_TRUE(Exists(dir / "gpg-agent.conf"));

  TempDir foreign;
  // A home with settings that keep the keys in another file is refused and left as it was:
  // gpg.conf unchanged, and no gpg-agent.conf added next to it.
  WriteFile(foreign / "gpg.conf", "keyring pubring.kbx\n");
  const ProcessResult refused =
      RunProcess(testing_support::PgpProgram(), {"-kv"},
                 {"PATH=/usr/bin:/bin", "PGPPATH=" + foreign.path() + "/"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err.rfind("pgp: " + (foreign / "gpg.conf") + " must keep the keys", 0), 0u)
      << refused.err;
  EXPECT_EQ(ReadFile(foreign / "gpg.conf"), "keyring pubring.kbx\n");
  EXPECT_FALSE(Exists(foreign / "gpg-agent.conf"));
}

TEST(PgpHomeSetupTest, MakesAKeyForANewUser) {
  TestHome home;
  // Without a pass phrase no key is made, since it would lie unprotected on the disk. That the
  // next run ends up with exactly one key confirms that this one left none.
  const ProcessResult refused = home.Pgp({"-kg", "New User <new@example.org>"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "pgp: set PGPPASS to the pass phrase that is to protect the new key\r\n");

  const ProcessResult made = home.Pgp({"-kg", "New User <new@example.org>"}, "new pass");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::vector<TestHome::ColonKey> keys = home.ColonKeys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(made.out.substr(0, 10), "pub   255/");
  // The 13 characters between key id and user id, the date among them, are copied from the output
  // itself, so they are accepted as they are while the rest is compared.
  EXPECT_EQ(made.out.substr(10),
            keys[0].keyId.substr(10) + made.out.substr(16, 13) + "New User <new@example.org>\r\n");
  // It can receive and sign, with its pass phrase only.
  WriteFile(home / "MAIL.IN", kMail);
  // The new key is recipient and signer at once, named by its six digits in one place and by a
  // part of the user id in the other.
  const std::vector<std::string> args = {
      home / "MAIL.IN", "0x" + keys[0].keyId.substr(10), "-u", "new", "-o", home / "MAIL.PGP",
      "-seat"};
  EXPECT_EQ(home.Pgp(args, "new pass").exitCode, 0);
  EXPECT_EQ(home.Pgp(args, "old pass").exitCode, 1);
  EXPECT_EQ(
      home.Gpg({"--pinentry-mode", "loopback", "--passphrase", "x", "--decrypt", home / "MAIL.PGP"})
          .exitCode,
      2);
}

// With a terminal, nothing may ask on it: pgp fails at once instead.
TEST(PgpTerminalTest, NeverPromptsOnATerminal) {
  TestHome home;
  const std::string bob = home.MakeKey("Bob <bob@example.org>", kBobPass);
  ASSERT_NE(bob, "");
  WriteFile(home / "MAIL.IN", kMail);
  // Declared before the session that uses it, so it is destroyed after it and the directory
  // outlives the session.
  TempDir tmux;
  // env -i clears the environment, so PGPPASS is certainly unset although signing as Bob needs it.
  // The tty command after pgp prints the name of the terminal, the proof further down that there
  // was one on which a question could have been asked.
  const std::string command = "env -i PATH=/usr/bin:/bin PGPPATH=" + home.path() + "/ " +
                              testing_support::PgpProgram() + " " + (home / "MAIL.IN") + " 0x" +
                              Short(bob) + " -u Bob -o " + (home / "MAIL.PGP") +
                              " -seat +clearsig=off; tty";
  testsupport::TmuxSession session(tmux, command);
  ASSERT_TRUE(session.started());
  // The screen is read before the result is checked, so that a run that hangs on a question shows
  // that question in the failure message.
  const bool ended = session.ExitStatus() != -1;
  const std::string screen = session.Screen();
  ASSERT_TRUE(ended) << "pgp did not end:\n" << screen;
  EXPECT_NE(screen.find("pgp: signing and encrypting: no pass phrase given (set PGPPASS)"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("/dev/pts/"), std::string::npos) << "pgp ran on a terminal:\n" << screen;
  // Without its first letter the word matches in upper and lower case, as a prompt of gpg's would
  // have it. The message from pgp writes "pass phrase" as two words and does not match.
  EXPECT_EQ(screen.find("assphrase"), std::string::npos) << screen;
  EXPECT_FALSE(Exists(home / "MAIL.PGP"));
}

}  // namespace
}  // namespace pgp
