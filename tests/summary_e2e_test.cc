// What a user reads on standard error once a run is over, run as the user runs it with the
// fake PGP: how many marked messages of each outgoing file were encrypted, signed, signed and
// encrypted or left plain, and why nothing could be when the key ring is empty.

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "gtest/gtest.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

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

}  // namespace
