/*
 * Exercises the file functions on real entries in a temporary directory: regular files, links,
 * directories and FIFOs. Besides the returned Status, the tests look at what is left on disk,
 * because a replacement must leave no temporary file and a refused or skipped entry must stay as
 * it was.
 */
#include "pgp/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Sorted because readdir promises no order, so results can be compared with a fixed list.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFileTest, ReplacesThroughAPrivateNewFile) {
  TempDir dir;
  const std::string out = dir / "MAIL.PGP";
  ASSERT_TRUE(ReplaceFile(out, "first\r\n").ok());
  EXPECT_EQ(ReadFile(out), "first\r\n");
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A link planted under the output's name is replaced, not followed.
  WriteFile(dir / "victim", "keep");
  ASSERT_EQ(unlink(out.c_str()), 0);
  ASSERT_EQ(symlink((dir / "victim").c_str(), out.c_str()), 0);
  ASSERT_TRUE(ReplaceFile(out, "second").ok());
  EXPECT_EQ(ReadFile(out), "second");
  EXPECT_EQ(ReadFile(dir / "victim"), "keep");
  // The exact list also proves that no temporary file remained after the two replacements.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"MAIL.PGP", "victim"}));
}

TEST(OutputFileTest, FailureLeavesNothingBehind) {
  TempDir dir;
  const std::string out = dir / "MAIL.TXT";
  // A directory under the output's name lets the temporary file be written in full and makes only
  // the rename fail, which tests the clean-up after it.
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  WriteFile(out + "/inside", "x");
  const Status status = ReplaceFile(out, "text");
  // rfind from position 0 tests for a prefix; the system's reason after it is left open.
  EXPECT_EQ(status.message().rfind("cannot write " + out + ": ", 0), 0u) << status.message();
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"MAIL.TXT"}));
  // Here the temporary file cannot even be created, so the message names the directory and not the
  // output.
  EXPECT_EQ(ReplaceFile(dir / "missing/MAIL.TXT", "x").message(),
            "cannot create a file in " + (dir / "missing") + ": No such file or directory");
}

TEST(OutputFileTest, RemovesFilesButNotDirectoriesOrFifos) {
  TempDir dir;
  WriteFile(dir / "stale", "old");
  EXPECT_TRUE(RemoveFile(dir / "stale").ok());
  EXPECT_FALSE(Exists(dir / "stale"));
  EXPECT_TRUE(RemoveFile(dir / "stale").ok()) << "already gone";
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  // Success here means only that there was no file to remove; the next line checks that the
  // directory is still there.
  EXPECT_TRUE(RemoveFile(dir / "sub").ok());
  EXPECT_TRUE(Exists(dir / "sub"));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(RemoveFile(dir / "fifo").ok());
  EXPECT_TRUE(Exists(dir / "fifo"));
}

TEST(OutputFileTest, ReadsWholeFilesAndTellsSameFiles) {
  TempDir dir;
  // Larger than the 65536-byte read buffer, so at least five reads must be joined. The zero byte
  // would cut the data short if it were handled as a C string.
  std::string big(300000, 'x');
  big[123456] = '\0';
  WriteFile(dir / "a", big);
  std::string data;
  ASSERT_TRUE(ReadWholeFile(dir / "a", &data).ok());
  EXPECT_EQ(data, big);
  EXPECT_EQ(ReadWholeFile(dir / "b", &data).message(),
            "cannot open " + (dir / "b") + ": No such file or directory");
  EXPECT_EQ(ReadWholeFile(dir.path(), &data).message(),
            "cannot read " + dir.path() + ": not a file");
  // A second hard link has another name but the same inode.
  ASSERT_EQ(link((dir / "a").c_str(), (dir / "c").c_str()), 0);
  EXPECT_TRUE(SameFile(dir / "a", dir / "c"));
  EXPECT_TRUE(SameFile(dir / "a", dir.path() + "/./a"));
  // "b" does not exist, and a missing file is the same as none.
  EXPECT_FALSE(SameFile(dir / "a", dir / "b"));
}

}  // namespace
}  // namespace pgp
