// What a user reads on standard error once a run is over, run as the user runs it with the
// fake PGP: how many marked messages of each outgoing file were encrypted, signed, signed and
// encrypted or left plain, why nothing could be when the key ring is empty, and which lines of
// KELVO.CFG set nothing. And `--version`.

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "gtest/gtest.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"
#include "version.h"

namespace {

using testutil::Header;
using testutil::KelvoTree;
using testutil::Text;
const std::string& kEnd = testutil::kEndLine;

std::string Message(const std::string& to, const std::vector<std::string>& markers) {
  std::vector<std::string> lines = {Header("MAIL", to, "about " + to)};
  lines.insert(lines.end(), markers.begin(), markers.end());
  lines.insert(lines.end(), {"Some text.", kEnd, ""});
  return Text(lines);
}

// TARMAIL.REP with one message of each kind, and a forum whose one marked message is left
// plain: the host and FORUMS.DB to find it by.
bool MakeTree(KelvoTree& tarno) {
  common::HostRecord host;
  host.active = true;
  host.directory = "C:\\TARNO";
  common::ForumRecord forum;
  forum.name = "CHAT";
  forum.active = true;
  forum.directory = "C:\\TARNO\\FORUMS";
  std::filesystem::create_directories(tarno.Path("tarno/FORUMS"));
  return tarno.Put("tarno/HOSTS.DB", common::EncodeHostRecord(host)) &&
         tarno.Put("tarno/FORUMS.DB", common::EncodeForumRecord(forum)) &&
         tarno.Put("tarno/TARMAIL.REP",
                   Message("Ann", {}) + Message("Ann", {"##PRIVATE##"}) +
                       Message("Ann", {"##SIGNATURE##"}) +
                       Message("Ann", {"##SIGNATURE##", "##PRIVATE##"}) +
                       Message("Ann", {"##PRIVATE##"}) +
                       Text({Header("UPL", "Ann", "a file"), "##PRIVATE##", kEnd, ""})) &&
         tarno.Put("tarno/FORUMS/CHAT.REP", Message("All", {"##SIGNATURE##"}));
}

TEST(SummaryE2eTest, ALineForEachOutgoingFileAfterTheRun) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeTree(tarno));
  // Three picks taken, the fourth and the forum's left with Esc.
  testutil::RunResult run = tarno.Run("FORUM=1\r\n", "", "Enter\nEnter\nEnter\nEsc\nEnter\nEsc\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The windows went to the screen: standard error holds the summary alone. The upload is a
  // file, not a message, and is not counted.
  EXPECT_EQ(run.err,
            "kelvo: TARMAIL.REP: 1 encrypted, 1 signed, 1 signed and encrypted, 1 left plain\n"
            "kelvo: CHAT.REP: 1 left plain\n");
}

TEST(SummaryE2eTest, AnUnattendedRunWithAnEmptyKeyRingSaysWhy) {
  KelvoTree tarno("");
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeTree(tarno));
  testutil::RunResult run = tarno.Run("FORUM=1\r\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string notEncrypted =
      "Kelvo Warning: To: Ann / Sb: about Ann /  / Message NOT encrypted!\n";
  EXPECT_EQ(run.err, notEncrypted + notEncrypted + notEncrypted + notEncrypted +
                         "Kelvo Warning: To: All / Sb: about All /  / Message NOT encrypted!\n"
                         "kelvo: TARMAIL.REP: 4 left plain\n"
                         "kelvo: CHAT.REP: 1 left plain\n"
                         "kelvo: the key ring C:\\PGP\\PUBRING.PGP is empty, so no message could "
                         "be encrypted or signed\n");
}

TEST(SummaryE2eTest, ARunWithNothingMarkedSaysNothing) {
  KelvoTree tarno("");
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Message("Ann", {})));
  testutil::RunResult run = tarno.Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err, "");
}

// A mistyped key sets nothing; the run's last words name its line and the nearest setting.
TEST(SummaryE2eTest, KeysThatNeitherProgramKnowsAreNamed) {
  struct Case {
    const char* name;
    std::string config;  // after the PROG and TARNO lines, which are lines 1 and 2
    std::string err;
  } const cases[] = {
      {"FORUMS=1: the forum pass is skipped, and said why", "FORUMS=1\r\n",
       "kelvo: KELVO.CFG line 3: FORUMS= is not a setting; did you mean FORUM?\n"},
      {"USR= and APEND=, each on its line", "; a comment\r\nUSR=Ann\r\nBAK=1\r\nAPEND=Y\r\n",
       "kelvo: KELVO.CFG line 4: USR= is not a setting; did you mean USER?\n"
       "kelvo: KELVO.CFG line 6: APEND= is not a setting; did you mean APPEND?\n"},
      {"a far name", "COLOUR=blue\r\n", "kelvo: KELVO.CFG line 3: COLOUR= is not a setting\n"},
      {"a PASS line gone wrong shows none of its text", "pass my=secret words\r\n",
       "kelvo: KELVO.CFG line 3 is not a setting\n"},
      {"Dravo's keys are no concern of Kelvo's", "LIST=LIST.COM\r\nDECODE=%i\r\nAPPEND=Y\r\n", ""},
      {"lines that are no setting lines", "no equals sign\r\n;FORUMS=1\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    KelvoTree tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(MakeTree(tarno));
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Message("Ann", {})));
    testutil::RunResult run = tarno.Run(c.config);
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << c.name;
  }
}

// The words come before the files' lines: FORUMS=1 is why the forum's marked message went
// out plain without a line of its own.
TEST(SummaryE2eTest, TheMistypedKeyComesFirst) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeTree(tarno));
  testutil::RunResult run = tarno.Run("FORUMS=1\r\n", "", "Enter\nEnter\nEnter\nEsc\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.err,
            "kelvo: KELVO.CFG line 3: FORUMS= is not a setting; did you mean FORUM?\n"
            "kelvo: TARMAIL.REP: 1 encrypted, 1 signed, 1 signed and encrypted, 1 left plain\n");
  EXPECT_EQ(tarno.Bytes("tarno/FORUMS/CHAT.REP"), Message("All", {"##SIGNATURE##"}));
}

// A run that ends on an error still names the lines that set nothing, after the error: the
// mistyped key may be why it ended. It has no files' lines.
TEST(SummaryE2eTest, ARunThatEndsOnAnErrorStillNamesTheMistypedKey) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeTree(tarno));
  ASSERT_TRUE(tarno.Put("tarno/HOSTS.DB", testutil::HostRecordBytes(false, "C:\\TARNO")));
  testutil::RunResult run = tarno.Run("FORUMS=1\r\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "Kelvo Error: Unable to locate active Tarno Host in / C:\\TARNO\\HOSTS.DB\n"
            "kelvo: KELVO.CFG line 3: FORUMS= is not a setting; did you mean FORUM?\n");
}

TEST(SummaryE2eTest, VersionPrintsTheVersionAndRunsNothing) {
  KelvoTree tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(MakeTree(tarno));
  const std::string before = tarno.Bytes("tarno/TARMAIL.REP");
  testutil::RunResult run = testutil::RunProcess(
      tarno.Path("bin/kelvo"), {"--version"}, {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work")},
      {.cwd = tarno.Path("cwd")});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "kelvo " + std::string(kVersion) + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(tarno.PgpRuns().empty());
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), before);
  EXPECT_EQ(tarno.Files("work"), std::vector<std::string>{});
}

}  // namespace
