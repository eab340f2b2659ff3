/*
 * Tests reading, describing and replacing on a real directory tree. Failures that are hard to
 * bring about, such as a full disk, are injected into platform/ one at a time. After a replacement
 * the tests look at the contents, the mode and the directory's entries, since a leftover new file
 * would show only there.
 */
#include "tarnodb/database_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "tarnodb/report.h"
#include "tarnodb/tree_testing.h"

namespace tarnodb {
namespace {

class DatabaseFileTest : public TarnoTreeTest {
 protected:
  // Faults are cleared here as well as in the test, so that a test that stops halfway does not
  // pass its fault on to the next one.
  void TearDown() override {
    platform::ClearFaults();
    TarnoTreeTest::TearDown();
  }
  // The names in a directory, subdirectories included; a set, because the iterator's order is
  // unspecified.
  std::set<std::string> Entries(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(directory))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The permission bits alone, without the file type. A file that cannot be examined gives 0,
  // which matches no mode expected here.
  unsigned Mode(const std::string& name) {
    struct stat status;
    if (stat(dir_.Path(name).c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
  }
};

TEST_F(DatabaseFileTest, ReadingTellsAMissingFileFromOneThatCannotBeRead) {
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // "a". The lower-case name on disk must be found as HOSTS.DB.
  Put("hosts.db", std::string("a\0b", 3));
  std::filesystem::create_directories(dir_.Path("FORUMS.DB"));
  struct Case {
    const char* name;
    std::string path;
    int result;
    std::string bytes;
    std::string described;  // the failure for the user, after "PATH: "
  };
  const Case cases[] = {
      {"DOS form, any case on disk", "C:\\HOSTS.DB", 0, std::string("a\0b", 3), ""},
      {"host form", dir_.Path("hosts.db"), 0, std::string("a\0b", 3), ""},
      {"missing", "C:\\MISSING.DB", platform::kFileNotFound, "", "No such file or directory"},
      {"directory missing", "C:\\NODIR\\HOSTS.DB", platform::kPathNotFound, "",
       "No such file or directory"},
      {"a directory", "C:\\FORUMS.DB", kIsDirectory, "", "Is a directory"},
  };
  for (const Case& c : cases) {
    // The old contents must be gone even when reading fails: the failing cases expect an empty
    // string.
    std::string host, bytes = "stale";
    EXPECT_EQ(ReadDatabase(c.path, &host, &bytes), c.result) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(IsMissing(c.result),
              c.result == platform::kFileNotFound || c.result == platform::kPathNotFound)
        << c.name;
    if (c.result != 0) {
      EXPECT_EQ(Describe(c.result, c.path), c.path + ": " + c.described) << c.name;
    }
  }
  // An unlisted drive stands apart from the table because its message does not have the form
  // "PATH: reason".
  std::string host, bytes;
  EXPECT_EQ(ReadDatabase("D:\\HOSTS.DB", &host, &bytes), kDriveNotListed);
  EXPECT_FALSE(IsMissing(kDriveNotListed));
  EXPECT_EQ(Describe(kDriveNotListed, "D:\\HOSTS.DB"),
            "the drive of D:\\HOSTS.DB is not in DOS_DRIVES (now \"C=" + dir_.path() + "\")");
}

TEST_F(DatabaseFileTest, ReplacingKeepsTheModeOfTheFileItReplaces) {
  // Under this mask a plain create with 0644 would give 0600, so the first check shows that the
  // mode does not depend on the user's mask.
  const mode_t oldMask = umask(077);
  Report report;
  ASSERT_TRUE(ReplaceDatabase(dir_.Path("TARNO/HOSTS.DB"), "new", &report)) << report.err;
  EXPECT_EQ(Mode("TARNO/HOSTS.DB"), 0644u);
  // A mode other than the default, to tell keeping the old one from setting 0644 again.
  ASSERT_EQ(chmod(dir_.Path("TARNO/HOSTS.DB").c_str(), 0600), 0);
  ASSERT_TRUE(ReplaceDatabase(dir_.Path("TARNO/HOSTS.DB"), "newer", &report)) << report.err;
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(oldMask);
  EXPECT_EQ(Mode("TARNO/HOSTS.DB"), 0600u);
  EXPECT_EQ(Bytes("TARNO/HOSTS.DB"), "newer");
  EXPECT_EQ(Entries("TARNO"), (std::set<std::string>{"HOSTS.DB", "MAIL"}));
  EXPECT_EQ(report.err, "");
  EXPECT_FALSE(report.problem);
}

TEST_F(DatabaseFileTest, AFailedReplacementLeavesTheOldFileAndNothingBeside) {
  const std::string path = dir_.Path("TARNO/HOSTS.DB");
  struct Case {
    const char* name;
    platform::FaultOp op;
    int error;
    std::string reported;
  };
  // One case for each step of the replacement, in the order in which they run. Only a failed
  // create says "beside", as no new file exists yet. The close case uses a number that SystemWords
  // does not list, and so reads as an input/output error.
  const Case cases[] = {
      {"no new file", platform::FaultOp::kCreate, platform::kAccessDenied,
       "tarnodb: cannot write beside " + path + ": Permission denied\n"},
      {"disk full", platform::FaultOp::kWrite, platform::kDiskWrite,
       "tarnodb: cannot write " + path + ": No space left on device\n"},
      {"sync fails", platform::FaultOp::kSync, platform::kDiskWrite,
       "tarnodb: cannot write " + path + ": No space left on device\n"},
      {"close fails", platform::FaultOp::kClose, platform::kDiskRead,
       "tarnodb: cannot write " + path + ": Input/output error\n"},
      {"rename fails", platform::FaultOp::kRename, platform::kWriteProtected,
       "tarnodb: cannot write " + path + ": Read-only file system\n"},
  };
  for (const Case& c : cases) {
    // The old file is written before the fault is set, so that the fault meets the replacement and
    // not this preparation.
    Put("TARNO/HOSTS.DB", "old");
    platform::InjectFault(c.op, 1, c.error);
    Report report;
    EXPECT_FALSE(ReplaceDatabase(path, "new", &report)) << c.name;
    // Cleared before the checks below look at the tree.
    platform::ClearFaults();
    EXPECT_EQ(report.err, c.reported) << c.name;
    EXPECT_TRUE(report.problem) << c.name;
    EXPECT_EQ(Bytes("TARNO/HOSTS.DB"), "old") << c.name;
    EXPECT_EQ(Entries("TARNO"), (std::set<std::string>{"HOSTS.DB", "MAIL"})) << c.name;
  }

  // A real failure with nothing injected: the directory is missing, so the new file cannot be
  // created in it.
  Report report;
  EXPECT_FALSE(ReplaceDatabase(dir_.Path("NODIR/HOSTS.DB"), "new", &report));
  EXPECT_EQ(report.err, "tarnodb: cannot write beside " + dir_.Path("NODIR/HOSTS.DB") +
                            ": No such file or directory\n");
}

}  // namespace
}  // namespace tarnodb
