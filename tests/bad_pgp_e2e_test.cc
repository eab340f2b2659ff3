// A PGP that misbehaves: it exits 0 without an output file, writes LF line ends, binary bytes,
// a 0x1A, or 100 MB; a key ring whose user id has 255 characters; key ids and USER values with
// quotes and backslashes. Kelvo never crashes and loses nothing: a message is replaced only by
// PGP's armour, whole; otherwise it stays as it came, with its warning.

#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_program.h"
#include "tests/kelvo_tree.h"

namespace {

using testutil::Header;
using testutil::KelvoTree;
using testutil::Text;
const std::string& kEnd = testutil::kEndLine;

const std::string kPlain = Text({Header("MAIL", "ann", "one"), "Hello Ann,", kEnd, ""});
const std::string kMarked =
    Text({Header("MAIL", "Ann", "two"), "TO: ann;", "cc", "##PRIVATE##", "Secret text.", kEnd, ""});
const std::string kOld = kPlain + kMarked;
// The marked message with `armour` (CR LF lines) in place of its body.
std::string Replaced(const std::string& armour) {
  return kPlain + Text({Header("MAIL", "Ann", "two"), "TO: ann;", "cc", ""}) + armour +
         Text({kEnd, ""});
}

std::string WithLineFeeds(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

bool Warned(const KelvoTree& tarno) {
  for (const std::string& screen : tarno.Screens()) {
    if (screen.find("Message NOT encrypted!") != std::string::npos) return true;
  }
  return false;
}

TEST(BadPgpE2eTest, OnlyWholeArmourReplacesAMessage) {
  const std::string armour = fake_program::kPgpArmour;
  const std::string binary = std::string("\x00\x01\xFF\xFE\x1B[2J\x85\x99\x00", 11) + "rest";
  struct Case {
    const char* name;
    std::string control;  // encrypt=...
    std::string output;   // the bytes PGP writes, for bytes@
    std::string result;   // TARMAIL.REP afterwards
  } const cases[] = {
      {"exit 0 and no output", "encrypt=none", "", kOld},
      {"an empty output", "encrypt=empty", "", kOld},
      {"binary bytes", "encrypt=bytes@out.bin", binary, kOld},
      {"binary bytes around the armour", "encrypt=bytes@out.bin", binary + "\r\n" + armour, kOld},
      // A 0x1A ends the text only where nothing but line ends and 0x1A follow it.
      {"the armour cut by a 0x1A", "encrypt=bytes@out.bin",
       armour.substr(0, 60) + "\x1A\r\n\x1A", kOld},
      // Offset 40 is inside the armour's Version line, 60 inside its base64.
      {"a 0x1A inside the armour is a byte of its line", "encrypt=bytes@out.bin",
       armour.substr(0, 40) + "\x1A" + armour.substr(40),
       Replaced(armour.substr(0, 40) + "\x1A" + armour.substr(40))},
      {"a 0x1A inside the base64 makes it corrupt", "encrypt=bytes@out.bin",
       armour.substr(0, 60) + "\x1A" + armour.substr(60), kOld},
      {"a 0x1A after the armour", "encrypt=bytes@out.bin", armour + "\x1A\r\n\x1A",
       Replaced(armour)},
      {"text after a 0x1A after the armour", "encrypt=bytes@out.bin",
       armour + "\x1A" + "junk\r\n", kOld},
      {"the input copied", "encrypt=bytes@out.bin", "Secret text.\r\n", kOld},
      {"LF line ends", "encrypt=bytes@out.bin", WithLineFeeds(armour), Replaced(armour)},
  };
  for (const Case& c : cases) {
    KelvoTree tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kOld));
    ASSERT_TRUE(tarno.Put("pgp/out.bin", c.output));
    ASSERT_TRUE(tarno.Control(c.control + "\n"));
    testutil::RunResult run = tarno.Run("", "", "Enter\n");
    ASSERT_TRUE(run.started) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), c.result) << c.name;
    if (c.result == kOld) {
      EXPECT_TRUE(Warned(tarno)) << c.name;
    }
    // Whatever PGP left is gone, never read as a message later.
    EXPECT_FALSE(tarno.Exists("work/MAIL.PGP")) << c.name;
    EXPECT_FALSE(tarno.Exists("work/MAIL.IN")) << c.name;
  }
}

TEST(BadPgpE2eTest, AHundredMegabyteOutputGoesInWhole) {
  struct statvfs disk;
  ASSERT_EQ(statvfs("/tmp", &disk), 0);
  const double freeBytes = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
  if (freeBytes < 1e9) GTEST_SKIP() << "less than 1 GB free in /tmp";
  std::string big = "-----BEGIN PGP MESSAGE-----\r\n\r\nhIwDq3x1ZmFrZXBncAEE\r\n";
  const std::string line(64, 'Q');
  while (big.size() < 100'000'000) big += line + "\r\n";
  big += "=fAkE\r\n-----END PGP MESSAGE-----\r\n";
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kOld));
  ASSERT_TRUE(tarno.Put("pgp/out.bin", big));
  ASSERT_TRUE(tarno.Control("encrypt=bytes@out.bin\n"));
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string rep = tarno.Bytes("tarno/TARMAIL.REP");
  EXPECT_EQ(rep.size(), Replaced(big).size());
  EXPECT_TRUE(rep == Replaced(big));
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.BAK"), kOld);
}

// What PGP is given for odd key ids and USER values: the key id as PGP listed it and USER as
// written, each exactly one argument; a USER whose quoting makes the command line longer than
// 255 characters is never run.
TEST(BadPgpE2eTest, QuotesAndBackslashesStayInsideTheirArgument) {
  const std::string longUser(255, 'u');
  const std::string longId(255 - 29, 'L');
  struct Case {
    const char* name;
    std::string keyId;  // six characters, as in the listing's columns 11 to 16
    std::string userId;
    std::string user;     // USER=
    bool runs;            // whether PGP runs
    std::string signer;   // the argument after -u
  } const cases[] = {
      {"plain", "ABCDEF", "Ann <ann@example.org>", "Ann Example", true, "Ann Example"},
      {"quotes in USER", "ABCDEF", "Ann", "Ann \"The Boss\" Example", true,
       "Ann \"The Boss\" Example"},
      {"backslashes in USER", "ABCDEF", "Ann", "Ann\\ \\\"x\\\\", true, "Ann\\ \\\"x\\\\"},
      {"a user id of 255 characters", "ABCDEF", "Ann" + longId, "Ann", true, "Ann"},
      {"USER of 255 characters", "ABCDEF", "Ann", longUser, false, ""},
  };
  for (const Case& c : cases) {
    KelvoTree tarno("pub  1024/" + c.keyId + " 1994/01/01  " + c.userId + "\r\n");
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kOld));
    testutil::RunResult run = tarno.Run("USER=" + c.user + "\r\n", "", "Enter\n");
    ASSERT_TRUE(run.started) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    ASSERT_GE(runs.size(), 1u) << c.name;  // the listing
    if (!c.runs) {
      EXPECT_EQ(runs.size(), 1u) << c.name;
      EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kOld) << c.name;
      EXPECT_TRUE(Warned(tarno)) << c.name;
      continue;
    }
    ASSERT_EQ(runs.size(), 2u) << c.name;
    const std::vector<std::string>& args = runs[1].args;
    ASSERT_GE(args.size(), 8u) << c.name;
    EXPECT_EQ(args[2], "0x" + c.keyId) << c.name;
    EXPECT_EQ(args[3], "-u") << c.name;
    EXPECT_EQ(args[4], c.signer) << c.name;
    EXPECT_EQ(args[5], "-o") << c.name;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), Replaced(fake_program::kPgpArmour)) << c.name;
  }
}

// A key id with a quote or a backslash, which no PGP lists but a damaged listing may hold, never
// shifts the arguments after it: PGP gets the same words in the same places, or does not run.
TEST(BadPgpE2eTest, AKeyIdWithQuotesNeverShiftsTheArguments) {
  for (const std::string keyId : {"AB\"C\\D", "ABCD\\\"", "\"\"\"\"\"\"", "ABC\\\\\\"}) {
    KelvoTree tarno("pub  1024/" + keyId + " 1994/01/01  Ann <ann@example.org>\r\n");
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kOld));
    testutil::RunResult run = tarno.Run("USER=Ann\r\n", "", "Enter\n");
    ASSERT_TRUE(run.started) << keyId;
    EXPECT_EQ(run.exitCode, 0) << keyId << ": " << run.err;
    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    if (runs.size() < 2) continue;
    const std::vector<std::string>& args = runs[1].args;
    ASSERT_GE(args.size(), 8u) << keyId;
    EXPECT_EQ(args[3], "-u") << keyId;
    EXPECT_EQ(args[4], "Ann") << keyId;
    EXPECT_EQ(args[5], "-o") << keyId;
    EXPECT_EQ(args.size(), 9u) << keyId;
  }
}

}  // namespace
