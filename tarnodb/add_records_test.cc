/*
 * Runs AddHost and AddForum against real files in a temporary tree that stands for drive C, and
 * compares the resulting bytes with what the record encoders give. One test follows a file as it
 * grows; the other shows that a refused command changes nothing on disk and reports its reason.
 */
#include "tarnodb/add_records.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "gtest/gtest.h"
#include "tarnodb/report.h"
#include "tarnodb/tarnodb.h"
#include "tarnodb/tree_testing.h"

namespace tarnodb {
namespace {

using AddRecordsTest = TarnoTreeTest;

// The file holds what the records' encoder makes of the options, and an active host takes the
// flag from the others without touching any other byte of theirs.
TEST_F(AddRecordsTest, TheFileGainsTheEncodedRecordAndNothingElseChanges) {
  // Filler that is neither zero nor text, so that a change to any byte of the earlier record would
  // show.
  std::string earlier(common::kHostRecordSize, '\x07');
  Put("TARNO/HOSTS.DB", earlier);
  Report report;
  ASSERT_EQ(AddHost({"add-host", "C:\\TARNO", "--dir", "C:\\TARNO\\MAIL", "--active", "--user",
                     "Anna Müller", "--outbox", "OUT.TXT"},
                    &report),
            kOk)
      << report.err;
  EXPECT_EQ(report.out, "HOSTS.DB: host 2 added, the active host\n");
  // The active flag is the record's first byte, the one byte expected to change.
  earlier[0] = '\0';
  EXPECT_EQ(Bytes("TARNO/HOSTS.DB"),
            earlier + common::EncodeHostRecord(
                          {true, "Anna M\x81ller", "", "C:\\TARNO\\MAIL", true, "OUT.TXT"}));

  // Without --active the others keep their flags.
  const std::string before = Bytes("TARNO/HOSTS.DB");
  // An empty --dir is accepted, and the result equals a default HostRecord. The same report is
  // used again, so its `out` keeps growing.
  ASSERT_EQ(AddHost({"add-host", "C:\\TARNO", "--dir", ""}, &report), kOk) << report.err;
  common::HostRecord empty;
  EXPECT_EQ(Bytes("TARNO/HOSTS.DB"), before + common::EncodeHostRecord(empty));

  // A forum's directory is the host's unless given.
  ASSERT_EQ(AddForum({"add-forum", "C:\\TARNO\\MAIL", "--name", "CHAT", "--inactive"}, &report),
            kOk);
  // `out` still holds the lines of both add-host calls, so the search from the end picks out the
  // forum's line.
  EXPECT_EQ(report.out.substr(report.out.rfind("FORUMS")), "FORUMS.DB: forum 1 added, inactive\n");
  EXPECT_EQ(Bytes("TARNO/MAIL/FORUMS.DB"),
            common::EncodeForumRecord({"CHAT", false, "C:\\TARNO\\MAIL", false, ""}));
  EXPECT_FALSE(report.problem);
}

TEST_F(AddRecordsTest, AFileThatCannotTakeARecordIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  std::filesystem::create_directories(dir_.Path("TARNO/HOSTS.DB"));
  // One whole record and 3 bytes more: the remainder is the 3 that the message names.
  Put("TARNO/MAIL/FORUMS.DB", std::string(common::kForumRecordSize + 3, 'f'));
  const Case cases[] = {
      {"a directory under the name",
       {"add-host", "C:\\TARNO", "--dir", "C:\\X"},
       "tarnodb: cannot read C:\\TARNO\\HOSTS.DB: Is a directory\n"},
      {"part of a record at the end",
       {"add-forum", "C:\\TARNO\\MAIL", "--name", "X"},
       "tarnodb: " + dir_.path() +
           "/TARNO/MAIL/FORUMS.DB ends in 3 bytes that are no whole record; nothing written "
           "(mend or remove it first)\n"},
      {"a drive not listed",
       {"add-forum", "D:\\MAIL", "--name", "X"},
       "tarnodb: cannot read the drive of D:\\MAIL\\FORUMS.DB is not in DOS_DRIVES (now \"C=" +
           dir_.path() + "\")\n"},
  };
  for (const Case& c : cases) {
    Report report;
    const int status =
        c.args[0] == "add-host" ? AddHost(c.args, &report) : AddForum(c.args, &report);
    // These are faults of the files, not of the command line, hence kProblem rather than kUsage.
    EXPECT_EQ(status, kProblem) << c.name;
    EXPECT_EQ(report.err, c.err) << c.name;
    EXPECT_EQ(report.out, "") << c.name;
  }
  // Checked after all the cases, so neither the damaged file nor the directory was altered by any
  // of them.
  EXPECT_EQ(Bytes("TARNO/MAIL/FORUMS.DB"), std::string(common::kForumRecordSize + 3, 'f'));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("TARNO/HOSTS.DB")));
}

}  // namespace
}  // namespace tarnodb
