/*
 * Starts a fake pgp through command lines with redirections and checks what is left on disk. The
 * first test covers links and old files being replaced, and appending; the second covers
 * redirections that cannot be opened, where the start must fail and the program must not run. Both
 * use the fixture's directory, which is also the only entry on the child's PATH.
 */
#include "platform/redirections.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/child_test_support.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "tests/fake_pgp.h"

namespace platform {
namespace {

using testing_support::ChildRun;
using testing_support::ReadFile;
using testing_support::RunChildTest;
using testing_support::StartChild;
using testing_support::Strings;
using testing_support::WriteFile;

TEST_F(RunChildTest, RedirectedFilesAreMadeFreshAndPrivate) {
  const Strings env{"PATH=" + dir_.path()};
  WriteFile(dir_ / "victim", "keep me");
  // Both links lead to victim, so a redirection that wrote through either would change its text.
  ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "out.lnk").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "app.lnk").c_str()), 0);
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "stdout=text\n"));

  EXPECT_EQ(StartChild("pgp > " + dir_ / "out.lnk", true, env).status, 0);
  EXPECT_EQ(StartChild("pgp >> " + dir_ / "app.lnk", true, env).status, 0);
  // Its mode is set to 0644, unlike the 0600 expected below, so truncating the old file in place
  // would be noticed.
  WriteFile(dir_ / "old", "old\r\n");
  chmod((dir_ / "old").c_str(), 0644);
  EXPECT_EQ(StartChild("pgp > " + dir_ / "old", true, env).status, 0);

  EXPECT_EQ(ReadFile(dir_ / "victim"), std::string("keep me"));
  for (const char* name : {"out.lnk", "app.lnk", "old"}) {
    struct stat info;
    // lstat looks at the entry itself, so a link left in place is seen as a link; stat would
    // follow it.
    ASSERT_EQ(lstat((dir_ / name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(ReadFile(dir_ / name), std::string("text\r\n")) << name;
  }
  // An existing regular file is appended to and keeps its mode.
  chmod((dir_ / "old").c_str(), 0640);
  EXPECT_EQ(StartChild("pgp >> " + dir_ / "old", true, env).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "old"), std::string("text\r\ntext\r\n"));
  struct stat info;
  ASSERT_EQ(stat((dir_ / "old").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A file the redirection could not make must never be read as the child's output.
TEST_F(RunChildTest, RedirectionThatCannotBeOpenedFailsTheStart) {
  const Strings env{"PATH=" + dir_.path()};
  struct Case {
    const char* name;
    std::string line;
    FaultOp fault;
    // Where this is false, `fault` is not used and the line has to fail by itself.
    bool inject;
  } const cases[] = {
      {"output into a missing directory", "pgp > " + dir_ / "no/MAIL.IN", FaultOp::kCreate, false},
      {"missing input", "pgp < " + dir_ / "absent", FaultOp::kOpen, false},
      {"no target", "pgp -kv >", FaultOp::kCreate, false},
      {"operator for a target", "pgp > < x", FaultOp::kCreate, false},
      {"create fails", "pgp > " + dir_ / "MAIL.IN", FaultOp::kCreate, true},
      {"append open and create fail", "pgp >> " + dir_ / "MAIL.IN", FaultOp::kCreate, true},
      // As another user's file in a shared directory: an entry that cannot be removed.
      {"an entry that cannot be removed", "pgp > " + dir_ / "busy/MAIL.IN", FaultOp::kCreate,
       false},
  };
  ASSERT_EQ(mkdir((dir_ / "busy").c_str(), 0700), 0);
  // unlink cannot remove a directory, so this one blocks the making of a fresh file under its
  // name.
  ASSERT_EQ(mkdir((dir_ / "busy/MAIL.IN").c_str(), 0700), 0);
  WriteFile(dir_ / "busy/MAIL.IN/inside", "theirs");
  for (const Case& c : cases) {
    // Keeps a fault injected for one row from reaching the next.
    ClearFaults();
    if (c.inject) InjectFault(c.fault, 1, kAccessDenied);
    ChildRun run = StartChild(c.line, true, env);
    // The same error is expected whatever the cause, even for a missing directory or an operator
    // without a target.
    EXPECT_EQ(run.result, kAccessDenied) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
  }
  EXPECT_EQ(ReadFile(dir_ / "busy/MAIL.IN/inside"), std::string("theirs"));
  EXPECT_TRUE(Log().empty()) << "the program never runs";
}

}  // namespace
}  // namespace platform
