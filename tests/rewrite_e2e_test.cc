// Kelvo's pass over TARMAIL.REP, run as the user runs it: a file without a replaced message is
// left exactly as it was, and no failure or crash at any point of a run leaves anything but
// the whole old file.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

namespace {

using testutil::Header;
using testutil::Text;
const std::string& kEnd = testutil::kEndLine;

// Three messages as Tarno leaves them: a mail, a reply with address lines, an upload.
const std::string kThreeMessages =
    Text({Header("MAIL", "ann", "one"), "Hello Ann,", "", "see you.", kEnd, "",
          Header("REP MAIL", "bob", "two"), "TO: bob;", "cy", "", "Hi both.", kEnd, "",
          Header("UPL", "dee", "three"), "file.zip", kEnd, ""});

struct Stamp {
  bool exists = false;
  timespec mtime{};
  ino_t inode = 0;
};

Stamp StampOf(const std::string& path) {
  Stamp stamp;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.mtime = status.st_mtim;
  stamp.inode = status.st_ino;
  return stamp;
}

bool SameStamp(const Stamp& a, const Stamp& b) {
  return a.exists && b.exists && a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

using Tarno = testutil::KelvoTree;

TEST(RewriteE2eTest, LeavesAFileWithoutMarkedMessagesUntouched) {
  Tarno tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kThreeMessages));
  const Stamp before = StampOf(tarno.Path("tarno/TARMAIL.REP"));

  testutil::RunResult run = tarno.Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kThreeMessages);
  EXPECT_TRUE(SameStamp(StampOf(tarno.Path("tarno/TARMAIL.REP")), before));
  EXPECT_EQ(tarno.Files(), (std::vector<std::string>{"HOSTS.DB", "TARMAIL.REP"}));
  EXPECT_FALSE(std::filesystem::exists(tarno.Path("work/MAIL.IN")));

  run = tarno.Run("DEBUG=Y\r\n");
  EXPECT_EQ(run.err,
            "Kelvo Information: To: ann / Sb: one /  / Plain message processed.\n"
            "Kelvo Information: To: bob / Sb: two /  / Plain message processed.\n"
            "Kelvo Information: To: dee / Sb: three /  / File upload processed.\n");
  EXPECT_TRUE(SameStamp(StampOf(tarno.Path("tarno/TARMAIL.REP")), before));
  EXPECT_EQ(tarno.Files(), (std::vector<std::string>{"HOSTS.DB", "TARMAIL.REP"}));
}

TEST(RewriteE2eTest, LeavesAMarkedMessageForTheNextRun) {
  Tarno tarno;
  ASSERT_TRUE(tarno.ok());
  const std::string marked =
      kThreeMessages + Text({Header("MAIL", "eve", "secret"), "##PRIVATE##", "text", kEnd, ""});
  // Tarno's own file may be named in lower case; it is the file TARMAIL.REP.
  ASSERT_TRUE(tarno.Put("tarno/tarmail.rep", marked));
  const Stamp before = StampOf(tarno.Path("tarno/tarmail.rep"));

  testutil::RunResult run = tarno.Run("BAK=N\r\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "Kelvo Warning: To: eve / Sb: secret /  / Message NOT encrypted!\n"
            "kelvo: TARMAIL.REP: 1 left plain\n");
  EXPECT_EQ(tarno.Bytes("tarno/tarmail.rep"), marked);
  EXPECT_TRUE(SameStamp(StampOf(tarno.Path("tarno/tarmail.rep")), before));
  EXPECT_EQ(tarno.Files(), (std::vector<std::string>{"HOSTS.DB", "tarmail.rep"}));
}

TEST(RewriteE2eTest, NoFailureOrKillAnywhereHarmsTheFile) {
  Tarno tarno;
  ASSERT_TRUE(tarno.ok());
  const std::string marked =
      kThreeMessages + Text({Header("MAIL", "eve", "secret"), "##PRIVATE##", "text", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", marked));
  // A first run leaves a current key cache, so that every later run does the same steps.
  ASSERT_EQ(tarno.Run().exitCode, 0);

  const char* ops[] = {"open",  "create", "read", "write", "sync",
                       "close", "rename", "link", "delete"};
  int runs = 0;
  for (const char* op : ops) {
    // Kill the 1st, 2nd, ... operation of the kind until a run no longer meets it; then fail
    // each of those operations instead.
    int count = 0;
    for (int nth = 1; nth < 500; ++nth, ++runs) {
      const std::string fault = std::string(op) + ":" + std::to_string(nth) + ":kill";
      testutil::RunResult run = tarno.Run("", fault);
      ASSERT_TRUE(run.started) << fault;
      EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), marked) << fault;
      if (run.signal == 0) break;
      EXPECT_EQ(run.signal, 9) << fault;
      count = nth;
    }
    for (int nth = 1; nth <= count; ++nth, ++runs) {
      const std::string fault = std::string(op) + ":" + std::to_string(nth) + ":101";
      testutil::RunResult run = tarno.Run("", fault);
      ASSERT_TRUE(run.started) << fault;
      EXPECT_EQ(run.signal, 0) << fault;
      EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 101) << fault << ": " << run.exitCode;
      EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), marked) << fault;
    }
  }
  EXPECT_GT(runs, 50);
}

}  // namespace
