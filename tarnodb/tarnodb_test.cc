/*
 * Tests the tool from the command line inwards: words go into Run, and the checks look at the
 * status, the two texts and the bytes left in the tree. The first test writes records with the add
 * commands and reads them back both through the decoder and through "show", so writer and reader
 * must agree. The others feed in damaged databases, wrong command lines and the help option. Cases
 * in a table share one tree within a test, so leftovers matter there.
 */
#include "tarnodb/tarnodb.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/records_testing.h"
#include "gtest/gtest.h"
#include "tarnodb/tree_testing.h"

namespace tarnodb {
namespace {

// What one call of Run gave back, kept together so that a failing check can print the error text
// beside the status.
struct Result {
  int status;
  std::string out;
  std::string err;
};

class TarnodbTest : public TarnoTreeTest {
 protected:
  // Run appends to the strings it is given, so a new Result for each call keeps the output of
  // earlier commands out of the checks.
  Result Tarnodb(const std::vector<std::string>& args) {
    Result result;
    result.status = tarnodb::Run(args, &result.out, &result.err);
    return result;
  }
};

TEST_F(TarnodbTest, WrittenRecordsReadBackAndShowTheActiveHostsFiles) {
  // Both hosts are added with --active. The first must lose its flag when the second arrives,
  // which the decoded records show further down.
  EXPECT_EQ(Tarnodb({"add-host", "C:\\TARNO", "--dir", "C:\\TARNO\\OLD", "--active"}).status,
            kOk);
  // The name is given in UTF-8, with ü as two bytes; the record must hold it as one byte of code
  // page 437.
  Result added = Tarnodb({"add-host", "C:\\TARNO", "--dir", "C:\\TARNO\\MAIL", "--active",
                          "--user", "Anna Müller", "--account", "AM01", "--outbox", "OUT.TXT"});
  EXPECT_EQ(added.status, kOk) << added.err;
  EXPECT_EQ(added.out, "HOSTS.DB: host 2 added, the active host\n");
  EXPECT_EQ(Tarnodb({"add-forum", "C:\\TARNO\\MAIL", "--name", "PROGRAMMING", "--outbox",
                     "PROG.OUT"})
                .status,
            kOk);
  EXPECT_EQ(Tarnodb({"add-forum", "C:\\TARNO\\MAIL", "--name", "OLD", "--inactive"}).status, kOk);

  // What Kelvo and Dravo decode: the second host is the active one, its name in code page 437.
  const std::string hosts = Bytes("TARNO/HOSTS.DB");
  // An assertion, not an expectation, because the fixed offsets below make sense only if there are
  // exactly two records of 768 bytes.
  ASSERT_EQ(hosts.size(), 2 * common::kHostRecordSize);
  EXPECT_FALSE(common::DecodeHostRecord(hosts.substr(0, 768)).active);
  // The whole record is compared, so a field written at a wrong place or a lost outbox flag would
  // fail here as well.
  const common::HostRecord anna{true, "Anna M\x81ller", "AM01", "C:\\TARNO\\MAIL", true, "OUT.TXT"};
  EXPECT_EQ(common::DecodeHostRecord(hosts.substr(768)), anna);
  const std::string forums = Bytes("TARNO/MAIL/FORUMS.DB");
  ASSERT_EQ(forums.size(), 2 * common::kForumRecordSize);
  const common::ForumRecord forum = common::DecodeForumRecord(forums.substr(0, 1024));
  EXPECT_EQ(forum.name, "PROGRAMMING");
  EXPECT_TRUE(forum.active);
  // No --dir was given for this forum, so this checks the default, the host's directory.
  EXPECT_EQ(forum.directory, "C:\\TARNO\\MAIL");
  EXPECT_FALSE(common::DecodeForumRecord(forums.substr(1024)).active);

  // Put in place after the adds, so "show" finds outgoing mail. The lower-case name checks that
  // the DOS path still leads to the file.
  Put("TARNO/MAIL/tarmail.rep", "x\r\n");
  Put("TARNO/MAIL/PROGRAMM.REP", "y\r\n");
  Result shown = Tarnodb({"show", "C:\\TARNO"});
  EXPECT_EQ(shown.status, kOk) << shown.err;
  EXPECT_EQ(shown.err, "");
  const std::string mail = dir_.Path("TARNO/MAIL/");
  // Looks for pieces of the listing; its exact full text is pinned by the test of Show itself.
  for (const std::string& expected : std::vector<std::string>{
           "  host 1  user \"\", account \"\"\n    directory \"C:\\TARNO\\OLD\", outbox off\n",
           "* host 2  user \"Anna Müller\", account \"AM01\"\n",
           "The active host, host 2,",
           "      C:\\TARNO\\MAIL\\TARMAIL.REP  [exists, 3 bytes]\n      = " + mail + "tarmail.rep\n",
           "      C:\\TARNO\\MAIL\\TARMAIL.MSG  [missing: Dravo's APPEND needs it: create it "
           "empty]\n      = " + mail + "TARMAIL.MSG\n",
           "      C:\\TARNO\\MAIL\\OUT.TXT  [missing: Kelvo creates it]\n",
           "  forum 1  \"PROGRAMMING\"  active\n",
           "        C:\\TARNO\\MAIL\\PROGRAMM.REP  [exists, 3 bytes]\n        = " + mail +
               "PROGRAMM.REP\n",
           "  forum 2  \"OLD\"  inactive: the forum pass skips it\n",
       }) {
    EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "\nin:\n" << shown.out;
  }
}

TEST_F(TarnodbTest, BadFilesAndRecordsAreReported) {
  // A host that is sound but not active. The records below are built from it, each with one thing
  // changed.
  common::HostRecord plain;
  plain.directory = "C:\\TARNO\\MAIL";
  common::HostRecord active = plain;
  active.active = true;
  std::string overlong = common::EncodeHostRecord(active);
  overlong[83] = static_cast<char>(200);  // the user name's length byte
  std::string longDirectory = common::EncodeHostRecord(active);
  // Makes the directory decode to 100 characters, above the limit of 79.
  longDirectory[256] = 100;
  common::HostRecord onD = active;
  // The tree lists just drive C:, so the record itself is sound but its files cannot be located.
  onD.directory = "D:\\MAIL";
  struct Case {
    const char* name;
    std::string hosts;  // "-" for no HOSTS.DB at all
    std::string dir;
    std::string reported;
  };
  // The two cases with a short tail differ in where the active host is: in the first a whole
  // record is active and the tail alone is the fault, while in the second the tail begins with a
  // byte of 1 that must not be taken for an active flag.
  const Case cases[] = {
      {"no HOSTS.DB", "-", "C:\\TARNO", "cannot read HOSTS.DB"},
      {"drive not listed", "-", "D:\\TARNO", "the drive of D:\\TARNO\\HOSTS.DB is not in DOS_DRIVES"},
      {"empty", "", "C:\\TARNO", "no active host"},
      {"none active", common::EncodeHostRecord(plain), "C:\\TARNO", "no active host"},
      {"short tail", common::EncodeHostRecord(active) + "abc", "C:\\TARNO",
       "ends in 3 bytes that are no whole record"},
      {"active only in the short tail", common::EncodeHostRecord(plain) + "\x01xyz", "C:\\TARNO",
       "no active host"},
      {"length byte past its field", overlong, "C:\\TARNO",
       "host 1: the user name says it holds 200 characters, more than its field's 30"},
      {"directory over 79", longDirectory, "C:\\TARNO",
       "host 1: the directory has 100 characters"},
      {"host on a drive not listed", common::EncodeHostRecord(onD), "C:\\TARNO",
       "the drive of D:\\MAIL\\TARMAIL.REP is not in DOS_DRIVES"},
  };
  for (const Case& c : cases) {
    // Clears the file of the previous case, so that "-" really means no HOSTS.DB. Removing a file
    // that is not there is no error.
    std::filesystem::remove(dir_.Path("TARNO/HOSTS.DB"));
    if (c.hosts != "-") Put("TARNO/HOSTS.DB", c.hosts);
    Result shown = Tarnodb({"show", c.dir});
    // The faults all lead to status 1, even where the listing could go on to the end.
    EXPECT_EQ(shown.status, kProblem) << c.name;
    EXPECT_NE(shown.err.find(c.reported), std::string::npos) << c.name << ": " << shown.err;
  }
}

TEST_F(TarnodbTest, AWrongCommandLineWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string reported;
  };
  // The lengths lie one above the limit: 31 characters for a user name of 30, and 3 + 77 = 80 for
  // a directory of 79. The three bytes E2 82 AC are the euro sign in UTF-8, which code page 437
  // does not have.
  const Case cases[] = {
      {{"add-host", "C:\\TARNO", "--user", std::string(31, 'u'), "--dir", "C:\\X"},
       "--user is 31 characters long; the record has room for 30"},
      {{"add-host", "C:\\TARNO", "--dir", "C:\\" + std::string(77, 'd')}, "room for 79"},
      {{"add-host", "C:\\TARNO", "--active"}, "add-host needs --dir"},
      {{"add-host", "C:\\TARNO", "--dir"}, "--dir needs a value"},
      {{"add-host", "C:\\TARNO", "--dir", "C:\\X", "--colour", "red"}, "unknown option \"--colour\""},
      {{"add-host", "C:\\TARNO", "--dir", "C:\\X", "--user", "\xE2\x82\xAC"}, "code page 437 lacks"},
      {{"add-forum", "C:\\TARNO\\MAIL"}, "add-forum needs --name"},
      {{"show"}, "unknown command line"},
      {{}, "no command"},
  };
  for (const Case& c : cases) {
    Result result = Tarnodb(c.args);
    EXPECT_EQ(result.status, kUsage) << c.reported;
    EXPECT_NE(result.err.find(c.reported), std::string::npos) << result.err;
  }
  // Checked once after the loop, as a file written by one of the cases would still be there.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("TARNO/HOSTS.DB")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("TARNO/MAIL/FORUMS.DB")));

  // A damaged file is left as it is rather than written on.
  Put("TARNO/HOSTS.DB", "abc");
  // The command line is correct this time, so the status is 1 and not 2: the fault lies in the
  // file, whose 3 bytes are no whole record.
  Result added = Tarnodb({"add-host", "C:\\TARNO", "--dir", "C:\\X"});
  EXPECT_EQ(added.status, kProblem);
  EXPECT_NE(added.err.find("nothing written"), std::string::npos) << added.err;
  EXPECT_EQ(Bytes("TARNO/HOSTS.DB"), "abc");
}

TEST_F(TarnodbTest, HelpNamesEveryCommandAndOption) {
  Result help = Tarnodb({"--help"});
  EXPECT_EQ(help.status, kOk);
  // A new command or option has to be added to this list by hand to be covered.
  for (const char* word : {"show DIR", "add-host DIR", "add-forum HOSTDIR", "--active", "--user",
                           "--account", "--outbox", "--name", "--inactive", "DOS_DRIVES"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace tarnodb
