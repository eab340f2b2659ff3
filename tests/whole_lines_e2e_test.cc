// Kelvo run as the user runs it with the fake PGP over outgoing files that hold lines of any
// length, 0x1A bytes and LF line ends: every message comes out with all of its characters, in
// the file written back, in MAIL.IN, in PGP's output put in a body's place, in outbox copies and
// in a rebuilt forum header.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/records.h"
#include "gtest/gtest.h"
#include "tests/fake_program.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

namespace {

using testutil::Header;
using testutil::KelvoTree;
using testutil::NormalizedOutbox;
using testutil::Text;
using Strings = std::vector<std::string>;
const std::string& kEnd = testutil::kEndLine;

const std::string kArmour = fake_program::kPgpArmour;

// The host with the outbox MAILOUT.TXT, and FORUMS.DB with the forum CHAT (outbox CHAT.OUT).
bool MakeHostAndForum(KelvoTree& tarno) {
  return tarno.PutRecords({{"CHAT", true, "C:\\TARNO\\FORUMS", true, "CHAT.OUT"}});
}


// A plain message with a 10 MB line, one with 0x1A bytes in its lines (one of them, before
// the end line, nothing but 0x1A), one with LF line ends, a marked one with a long line and a
// 0x1A in its body, and a plain one after it: only the marked one changes, the LF one gets
// CR LF, and the body PGP was given is the body as written.
TEST(WholeLinesE2eTest, OnlyTheMarkedMessageChangesAndNothingIsCut) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeHostAndForum(tarno));
  ASSERT_TRUE(tarno.Control("input=given.txt\n"));
  const std::string huge(10 << 20, 'h');
  const std::string long300(300, 'l');
  const std::string big = Text({Header("MAIL", "ann", "big"), "before", huge, "after", kEnd, ""});
  const std::string marks = Text({Header("MAIL", "bob", "marks"), "a\x1A"
                                                                  "b",
                                  "\x1A", kEnd, ""});
  const std::string lineFeeds = Header("COM", "cy", "lf") + "\nTO: cy\n\none\n\ntwo\n" + kEnd + "\n\n";
  const std::string lineFeedsOut =
      Text({Header("COM", "cy", "lf"), "TO: cy", "", "one", "", "two", kEnd, ""});
  const std::string marked = Text({Header("MAIL", "Ann", "sealed"), "TO: ann;", "cc", "##PRIVATE##",
                                   long300, "x\x1Ay", kEnd, ""});
  const std::string markedOut =
      Text({Header("MAIL", "Ann", "sealed"), "TO: ann;", "cc", ""}) + kArmour + Text({kEnd, ""});
  const std::string last = Text({Header("MAIL", "dee", "last"), "last words", kEnd, ""});
  const std::string old = big + marks + lineFeeds + marked + last;
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));

  testutil::RunResult run = tarno.Run("OUTBOX=C\r\n", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(tarno.WindowsShown({"Match:", "NOT encrypted"}), Strings{"Match:"});
  EXPECT_TRUE(tarno.Bytes("tarno/TARMAIL.REP") == big + marks + lineFeedsOut + markedOut + last);
  EXPECT_TRUE(tarno.Bytes("tarno/TARMAIL.BAK") == old);
  EXPECT_EQ(tarno.Bytes("pgp/given.txt"), Text({long300, "x\x1Ay"}));
  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/MAILOUT.TXT")),
            Text({"", "Date:  DD-Mmm-YY HH:MM:SS LCL", "MgTo:  Ann", "Subj:  sealed", "",
                  "TO: ann;", "cc", "", long300, "x\x1Ay"}));
}

// A file of LF line ends is read line by line: its marked message is offered and replaced.
TEST(WholeLinesE2eTest, MarkedMessagesOfAFileOfLineFeedsAreOffered) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  const std::string plain = Header("MAIL", "ann", "one") + "\nHello,\n" + kEnd + "\n\n";
  const std::string marked =
      Header("MAIL", "Ann", "two") + "\n##PRIVATE##\nSecret.\n" + kEnd + "\n\n";
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", plain + marked));
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(tarno.WindowsShown({"Match:", "NOT encrypted"}), Strings{"Match:"});
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"),
            Text({Header("MAIL", "ann", "one"), "Hello,", kEnd, "", Header("MAIL", "Ann", "two")}) +
                kArmour + Text({kEnd, ""}));
}

// A forum message whose header line is longer than 255 characters, PGP's output with LF line
// ends and a line longer than 255: the header rebuilt with "UNF", the output put in with CR LF
// and the forum's outbox copy keep every character.
TEST(WholeLinesE2eTest, ForumHeaderPgpOutputAndCopyKeepLongLines) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeHostAndForum(tarno));
  const std::string subject(300, 's');
  const std::string comment = "Comment: " + std::string(300, 'c');
  ASSERT_TRUE(tarno.Put("pgp/output.asc", "-----BEGIN PGP MESSAGE-----\n" + comment +
                                               "\n\nhIwDq3x1ZmFrZXBncAEEAKb0\n=fAkE\n"
                                               "-----END PGP MESSAGE-----\n"));
  ASSERT_TRUE(tarno.Control("encrypt=bytes@output.asc\n"));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", ""));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/CHAT.REP", Text({Header("COM", "All", subject, "PRI", "7"),
                                                       "##PRIVATE##", "Long " + subject, kEnd,
                                                       ""})));
  testutil::RunResult run = tarno.Run("FORUM=1\r\nOUTBOX=F\r\n", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/CHAT.REP"),
            Text({Header("COM", "All", subject, "PRI UNF", "7"), "-----BEGIN PGP MESSAGE-----",
                  comment, "", "hIwDq3x1ZmFrZXBncAEEAKb0", "=fAkE", "-----END PGP MESSAGE-----",
                  kEnd, ""}));
  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/FORUMS/CHAT.OUT")),
            Text({"", "#: 899999 S7/Tarno Outbox", "    DD-Mmm-YY  HH:MM:SS", "Sb: " + subject,
                  "Fm: Ann Example AEX1", "To: All", "", "Long " + subject}));
}

}  // namespace
