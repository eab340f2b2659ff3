// Kelvo's forum pass and its outbox copies, run as the user runs it with the fake PGP: every
// active forum's outgoing file, "UNF" in the headers of replaced forum messages, and the plain
// copies of what was encrypted in the host's and the forums' outbox files.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_program.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

namespace {

using testutil::EnterKeys;
using testutil::Header;
using testutil::KelvoTree;
using testutil::NormalizedOutbox;
using testutil::Text;
using Strings = std::vector<std::string>;
const std::string& kEnd = testutil::kEndLine;

const std::string kArmour = fake_program::kPgpArmour;
const std::string kSignedArmour = fake_program::kPgpSignedArmour;



TEST(ForumE2eTest, ReplacesTheMailFileAndEveryActiveForumWithCopiesInBothLayouts) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.PutRecords({{"PROGRAMMING", true, "C:\\TARNO\\FORUMS", true, "PROG.OUT"},
                                {"OFFLINE", false, "C:\\TARNO\\FORUMS", true, "OFF.OUT"},
                                {"CHAT", true, "C:\\TARNO\\FORUMS", true, "CHAT.OUT"}}));
  const std::string mail = Text({Header("MAIL", "ann", "Mail"), "TO: ann;", "bob", "##PRIVATE##",
                                 "Dear both,", "hi.", kEnd, ""});
  const std::string programming = Text(
      {Header("COM", "All", "Code", "PRI", "Section 3"), "##PRIVATE##", "int main();", kEnd, ""});
  const std::string chat = Text(
      {Header("MAIL", "Bob", "Chat", "", "7"), "TO: bob", "", "##SIGNATURE##", "hello", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", mail));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/PROGRAMM.REP", programming));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/OFFLINE.REP", programming));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/CHAT.REP", chat));
  // An outbox that an editor left with an end-of-text mark, which appending cuts off.
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/CHAT.OUT", "earlier copy\r\n\x1A"));

  testutil::RunResult run = tarno.Run("FORUM=1\r\nOUTBOX=b\r\n", "", EnterKeys(3));
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;

  EXPECT_EQ(
      tarno.Bytes("tarno/TARMAIL.REP"),
      Text({Header("MAIL", "ann", "Mail"), "TO: ann;", "bob", ""}) + kArmour + Text({kEnd, ""}));
  EXPECT_EQ(
      tarno.Bytes("tarno/FORUMS/PROGRAMM.REP"),
      Text({Header("COM", "All", "Code", "PRI UNF", "Section 3")}) + kArmour + Text({kEnd, ""}));
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/CHAT.REP"),
            Text({Header("MAIL", "Bob", "Chat", "UNF", "7"), "TO: bob", ""}) + kSignedArmour +
                Text({kEnd, ""}));
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/OFFLINE.REP"), programming);
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/PROGRAMM.BAK"), programming);
  EXPECT_EQ(tarno.Files("tarno/FORUMS"), (Strings{"CHAT.BAK", "CHAT.OUT", "CHAT.REP", "OFFLINE.REP",
                                                  "PROG.OUT", "PROGRAMM.BAK", "PROGRAMM.REP"}));

  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/MAILOUT.TXT")),
            Text({"", "Date:  DD-Mmm-YY HH:MM:SS LCL", "MgTo:  ann", "Subj:  Mail", "", "TO: ann;",
                  "bob", "", "Dear both,", "hi."}));
  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/FORUMS/PROG.OUT")),
            Text({"", "#: 899999 SSection 3/Tarno Outbox", "    DD-Mmm-YY  HH:MM:SS", "Sb: Code",
                  "Fm: Ann Example AEX1", "To: All", "", "int main();"}));
  // Forum copies carry no address lines.
  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/FORUMS/CHAT.OUT")),
            Text({"earlier copy", "", "#: 899999 S7/Tarno Outbox", "    DD-Mmm-YY  HH:MM:SS",
                  "Sb: Chat", "Fm: Ann Example AEX1", "To: Bob", "", "hello"}));
}

TEST(ForumE2eTest, ForumHeadersGetUnfOnlyWhenReplacedAndLackingIt) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.PutRecords({{"FORUM"}}, false));
  struct Case {
    const char* name;
    std::string header;
    std::string replaced;  // the header line of the replaced message
  } const cases[] = {
      {"empty flags", "\xB3MAIL\xB3\xB3To\xB3Sb\xB3S", "\xB3MAIL\xB3UNF\xB3To\xB3Sb\xB3S"},
      {"PRI", "\xB3MAIL\xB3PRI\xB3To\xB3Sb\xB3S", "\xB3MAIL\xB3PRI UNF\xB3To\xB3Sb\xB3S"},
      {"UNF already", "\xB3MAIL\xB3UNF\xB3To\xB3Sb\xB3S", "\xB3MAIL\xB3UNF\xB3To\xB3Sb\xB3S"},
      {"UNF inside", "x\xB3MAIL\xB3XUNFY\xB3To\xB3Sb\xB3S\xB3six",
       "x\xB3MAIL\xB3XUNFY\xB3To\xB3Sb\xB3S\xB3six"},
      {"a sixth field and text before the first separator",
       "lead\xB3MAIL\xB3\xB3To\xB3Sb\xB3S\xB3six", "\xB3MAIL\xB3UNF\xB3To\xB3Sb\xB3S"},
      {"no fifth field", "\xB3MAIL\xB3\xB3To\xB3Sb", "\xB3MAIL\xB3UNF\xB3To\xB3Sb\xB3"},
  };
  std::string before, after;
  for (const Case& c : cases) {
    before += Text({c.header, "##PRIVATE##", c.name, kEnd, ""});
    after += Text({c.replaced}) + kArmour + Text({kEnd, ""});
  }
  // A message that stays plain keeps its header, whatever its flags.
  before += Text({"\xB3MAIL\xB3\xB3To\xB3Plain", "text", kEnd, ""});
  after += Text({"\xB3MAIL\xB3\xB3To\xB3Plain", "text", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/FORUM.REP", before));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", ""));
  testutil::RunResult run = tarno.Run("FORUM=Y\r\n", "", EnterKeys(6));
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/FORUM.REP"), after);
}

TEST(ForumE2eTest, OutboxCopiesFollowTheSettingAndTheRecords) {
  struct Case {
    const char* name;
    std::string outbox;  // OUTBOX=
    bool hostSaves;
    bool forumSaves;
    bool mailCopy;
    bool forumCopy;
  } const cases[] = {
      {"N", "N", true, true, false, false},
      {"C", "C", true, true, true, false},
      {"F", "F", true, true, false, true},
      {"B", "B", true, true, true, true},
      {"B, the records keep none", "B", false, false, false, false},
  };
  for (const Case& c : cases) {
    KelvoTree tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.PutRecords({{"FORUM", true, "C:\\TARNO\\FORUMS", c.forumSaves, "F.OUT"}},
                                 c.hostSaves));
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP",
                          Text({Header("MAIL", "a", "s"), "##PRIVATE##", "x", kEnd, ""})));
    ASSERT_TRUE(tarno.Put("tarno/FORUMS/FORUM.REP",
                          Text({Header("MAIL", "a", "s"), "##PRIVATE##", "y", kEnd, ""})));
    testutil::RunResult run = tarno.Run("FORUM=1\r\nOUTBOX=" + c.outbox + "\r\n", "", EnterKeys(2));
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(tarno.Exists("tarno/MAILOUT.TXT"), c.mailCopy) << c.name;
    EXPECT_EQ(tarno.Exists("tarno/FORUMS/F.OUT"), c.forumCopy) << c.name;
    EXPECT_EQ(tarno.WindowsShown({"Outbox"}), (Strings{"-", "-"})) << c.name;
  }
}

TEST(ForumE2eTest, CopiesOfOddMessagesAndTwoInARow) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.PutRecords({}));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP",
                        Text({Header("MAIL", "ann", ""), "TO: ann;", "", "##PRIVATE##", kEnd, "",
                              Header("MAIL", "bob", "second"), "##PRIVATE##", "text", kEnd, "",
                              Header("MAIL", "cy", "plain"), "not copied", kEnd, ""})));
  testutil::RunResult run = tarno.Run("OUTBOX=C\r\n", "", EnterKeys(2));
  ASSERT_TRUE(run.started) << run.err;
  // An empty subject keeps its blanks; the address line "TO: ann;" with the empty line after
  // it gives the one line and one empty line; a message without body ends with its header.
  EXPECT_EQ(NormalizedOutbox(tarno.Bytes("tarno/MAILOUT.TXT")),
            Text({"", "Date:  DD-Mmm-YY HH:MM:SS LCL", "MgTo:  ann", "Subj:  ", "", "TO: ann;", "",
                  "", "Date:  DD-Mmm-YY HH:MM:SS LCL", "MgTo:  bob", "Subj:  second", "", "text"}));
  struct stat status;
  ASSERT_EQ(stat(tarno.Path("tarno/MAILOUT.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "the outbox holds the plain text";
}

TEST(ForumE2eTest, ThePassSkipsWhatIsNotThereAndStopsAtAFatalError) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  // PROGRAMMING's files are PROGRAMM.*; NOFILE has no outgoing file; PROGRAMMER names the same
  // files as PROGRAMMING; BROKEN's work file cannot be made; LATER is never reached.
  ASSERT_TRUE(
      tarno.PutRecords({{"PROGRAMMING"}, {"NOFILE"}, {"PROGRAMMER"}, {"BROKEN"}, {"LATER"}}));
  const std::string two = Text({Header("MAIL", "a", "one"), "##PRIVATE##", "x", kEnd, "",
                                Header("MAIL", "b", "two"), "##PRIVATE##", "y", kEnd, ""});
  const std::string marked = Text({Header("MAIL", "a", "s"), "##PRIVATE##", "x", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/PROGRAMM.REP", two));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/BROKEN.REP", marked));
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/LATER.REP", marked));
  std::filesystem::create_directories(tarno.Path("tarno/FORUMS/BROKEN.R$P/inside"));
  // TARMAIL.REP is missing: the warning, and the forums are processed all the same. The first
  // pick over PROGRAMM.REP is taken and the second left; the second record takes it.
  testutil::RunResult run = tarno.Run("FORUM=1\r\n", "", "Enter\nEnter\nEsc\nEnter\nEnter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(tarno.WindowsShown({"for input.", "for output.", "NOT encrypted", "Match:"}),
            (Strings{"for input.", "Match:", "Match:", "NOT encrypted", "Match:", "for output."}));
  const std::string firstReplaced = Text({"\xB3MAIL\xB3UNF\xB3"
                                          "a\xB3one\xB3"}) +
                                    kArmour + Text({kEnd, ""});
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/PROGRAMM.REP"), firstReplaced +
                                                          Text({"\xB3MAIL\xB3UNF\xB3"
                                                                "b\xB3two\xB3"}) +
                                                          kArmour + Text({kEnd, ""}));
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/BROKEN.REP"), marked);
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/LATER.REP"), marked);
  EXPECT_FALSE(tarno.Exists("tarno/FORUMS/NOFILE.R$P"));
  EXPECT_FALSE(tarno.Exists("tarno/FORUMS/LATER.R$P"));
}

// Unlike a forum without an outgoing file, one whose file is there but cannot be read is not
// skipped silently: its marked messages would go out plain.
TEST(ForumE2eTest, AForumFileThatCannotBeOpenedIsReported) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.PutRecords({{"FORUM"}}));
  const std::string marked = Text({Header("MAIL", "a", "s"), "##PRIVATE##", "x", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/FORUM.REP", marked));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", ""));
  ASSERT_EQ(tarno.Run("FORUM=1\r\n").exitCode, 0);  // leaves a current key cache
  // Fail one open after another until the forum's is the one that fails.
  bool reported = false;
  for (int nth = 1; nth < 30 && !reported; ++nth) {
    testutil::RunResult run = tarno.Run("FORUM=1\r\n", "open:" + std::to_string(nth) + ":5");
    ASSERT_TRUE(run.started);
    reported = run.err.find("Unable to open / C:\\TARNO\\FORUMS\\FORUM.REP / for input.") !=
               std::string::npos;
    if (reported) {
      EXPECT_EQ(tarno.Bytes("tarno/FORUMS/FORUM.REP"), marked);
    }
  }
  EXPECT_TRUE(reported);
}

TEST(ForumE2eTest, NoActiveForumOpensNothing) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.PutRecords({{"ONE", false}, {"TWO", false}}));
  const std::string marked = Text({Header("MAIL", "a", "s"), "##PRIVATE##", "x", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/FORUMS/ONE.REP", marked));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Text({Header("MAIL", "a", "s"), "x", kEnd, ""})));
  testutil::RunResult run = tarno.Run("FORUM=1\r\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tarno.Files("tarno/FORUMS"), Strings{"ONE.REP"});

  // FORUMS.DB missing: the warning, and no forum pass.
  std::filesystem::remove(tarno.Path("tarno/FORUMS.DB"));
  run = tarno.Run("FORUM=1\r\n");
  EXPECT_EQ(run.err.find("Kelvo Warning: Tarno forum file / "), 0u) << run.err;
}

}  // namespace
