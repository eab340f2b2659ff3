// An outgoing file that another program replaces while Kelvo works on it (Tarno writing its
// file anew while the user picks a key), run as the user runs it with the fake PGP, which
// replaces the file while it runs: no message of the new file is lost, its marked messages are
// offered and replaced, and the outbox holds one copy of each replaced message.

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

using testutil::EnterKeys;
using testutil::Header;
using testutil::KelvoTree;
using testutil::NormalizedOutbox;
using testutil::Text;
using Strings = std::vector<std::string>;
const std::string& kEnd = testutil::kEndLine;

const std::string kArmour = fake_program::kPgpArmour;
const std::string kEarlierCopy = "earlier copy\r\n";

// Where the outgoing file lies and how its messages and copies look.
struct Place {
  const char* name;
  std::string config;  // KELVO.CFG lines beyond PROG and TARNO
  std::string rep;     // the outgoing file, in the tree
  std::string outbox;  // its outbox, in the tree
  std::string flags;   // the header flags of a replaced message
  bool forumLayout;    // the outbox copies' layout
};

const Place kPlaces[] = {
    {"TARMAIL.REP", "OUTBOX=C\r\n", "tarno/TARMAIL.REP", "tarno/MAILOUT.TXT", "", false},
    {"a forum file", "FORUM=1\r\nOUTBOX=F\r\n", "tarno/FORUMS/CHAT.REP", "tarno/FORUMS/CHAT.OUT",
     "UNF", true},
};

// The host with its outbox MAILOUT.TXT, one forum CHAT with its outbox CHAT.OUT, a TARMAIL.REP
// without marked messages for the forum runs, and outboxes that already hold a copy.
bool MakeTree(KelvoTree& tarno, const Place& place) {
  return tarno.PutRecords({{"CHAT", true, "C:\\TARNO\\FORUMS", true, "CHAT.OUT"}}) &&
         (place.rep == "tarno/TARMAIL.REP" ||
          tarno.Put("tarno/TARMAIL.REP",
                    Text({Header("MAIL", "bob", "plain"), "Hi.", kEnd, ""}))) &&
         tarno.Put(place.outbox, kEarlierCopy);
}

std::string Marked(const std::string& subject) {
  return Text({Header("MAIL", "ann", subject), "##PRIVATE##", "Secret " + subject + ".", kEnd, ""});
}
std::string Plain(const std::string& subject) {
  return Text({Header("MAIL", "ann", subject), "Plain " + subject + ".", kEnd, ""});
}
std::string Replaced(const Place& place, const std::string& subject) {
  return Text({Header("MAIL", "ann", subject, place.flags)}) + kArmour + Text({kEnd, ""});
}

// The outbox copy of the marked message `subject`, its clock readings made comparable.
std::string Copy(const Place& place, const std::string& subject) {
  if (place.forumLayout) {
    return Text({"", "#: 899999 S/Tarno Outbox", "    DD-Mmm-YY  HH:MM:SS", "Sb: " + subject,
                 "Fm: Ann Example AEX1", "To: ann", "", "Secret " + subject + "."});
  }
  return Text({"", "Date:  DD-Mmm-YY HH:MM:SS LCL", "MgTo:  ann", "Subj:  " + subject, "",
               "Secret " + subject + "."});
}



int EncryptionRuns(const KelvoTree& tarno) {
  int runs = 0;
  for (const fakepgp::Run& run : tarno.PgpRuns()) {
    for (const std::string& arg : run.args) runs += arg == "-eat" ? 1 : 0;
  }
  return runs;
}

TEST(ReplacedFileE2eTest, AFileReplacedDuringThePickIsGoneThroughAgain) {
  for (const Place& place : kPlaces) {
    KelvoTree tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(MakeTree(tarno, place));
    ASSERT_TRUE(tarno.Put(place.rep, Marked("one") + Plain("two")));
    // Tarno's new file keeps the old messages and adds a marked and a plain one.
    const std::string tarnos = Marked("one") + Plain("two") + Marked("three") + Plain("four");
    ASSERT_TRUE(tarno.Put("tarnos.rep", tarnos));
    ASSERT_TRUE(tarno.Control("replace=" + tarno.Path("tarnos.rep") + ">" + tarno.Path(place.rep) +
                              "\nreplace_times=1\n"));

    // One pick on the first pass, two on the pass over the new file.
    testutil::RunResult run = tarno.Run(place.config, "", EnterKeys(3));
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << place.name << ": " << run.err;
    EXPECT_EQ(tarno.WindowsShown({"Match:", "Unable to"}), (Strings{"Match:", "Match:", "Match:"}))
        << place.name;
    EXPECT_EQ(EncryptionRuns(tarno), 3) << place.name;
    // The run's last words count the pass that replaced the file, not the one given up.
    EXPECT_NE(run.err.find(".REP: 2 encrypted\n"), std::string::npos) << place.name << run.err;

    EXPECT_EQ(tarno.Bytes(place.rep),
              Replaced(place, "one") + Plain("two") + Replaced(place, "three") + Plain("four"))
        << place.name;
    const std::string bak = place.rep.substr(0, place.rep.size() - 3) + "BAK";
    EXPECT_EQ(tarno.Bytes(bak), tarnos) << place.name;
    EXPECT_FALSE(tarno.Exists(place.rep.substr(0, place.rep.size() - 3) + "R$P")) << place.name;
    // The copy of the first pass was taken back: one copy of each message.
    EXPECT_EQ(NormalizedOutbox(tarno.Bytes(place.outbox)),
              kEarlierCopy + Copy(place, "one") + Copy(place, "three"))
        << place.name;
  }
}

TEST(ReplacedFileE2eTest, AFileReplacedOnEveryPassIsLeftAsTheReplacerWroteIt) {
  for (const Place& place : kPlaces) {
    KelvoTree tarno;
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(MakeTree(tarno, place));
    ASSERT_TRUE(tarno.Put(place.rep, Marked("one")));
    const std::string bak = place.rep.substr(0, place.rep.size() - 3) + "BAK";
    ASSERT_TRUE(tarno.Put(bak, "an older backup\r\n"));
    const std::string tarnos = Marked("one") + Plain("two");
    ASSERT_TRUE(tarno.Put("tarnos.rep", tarnos));
    ASSERT_TRUE(
        tarno.Control("replace=" + tarno.Path("tarnos.rep") + ">" + tarno.Path(place.rep) + "\n"));

    // A key for each pass: the first and three more, and then Kelvo gives up.
    testutil::RunResult run = tarno.Run(place.config, "", EnterKeys(5));
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << place.name << ": " << run.err;
    EXPECT_EQ(tarno.WindowsShown({"Match:", "Unable to rename TARMAIL main or temporary file"}),
              (Strings{"Match:", "Match:", "Match:", "Match:",
                       "Unable to rename TARMAIL main or temporary file"}))
        << place.name;
    EXPECT_EQ(EncryptionRuns(tarno), 4) << place.name;

    EXPECT_EQ(tarno.Bytes(place.rep), tarnos) << place.name;
    EXPECT_EQ(tarno.Bytes(bak), "an older backup\r\n") << place.name;
    EXPECT_FALSE(tarno.Exists(place.rep.substr(0, place.rep.size() - 3) + "R$P")) << place.name;
    EXPECT_EQ(tarno.Bytes(place.outbox), kEarlierCopy) << place.name;
  }
}

}  // namespace
