/*
 * Tests the step that puts a finished work file in place of the outgoing file, against real files
 * in a test directory. Each test lays out the files, runs FinishMailFile in a child process with
 * chosen faults armed, then compares the exit status, the messages and the whole directory with
 * what is expected. The child is needed because fatal errors and injected kills end the process.
 * Lay must come before Finish, since Finish by default takes the identity of the outgoing file as
 * it stands at that moment.
 */
#include "kelvo/finish_mail_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/run.h"
#include "gtest/gtest.h"
#include "kelvo/mail_file_testing.h"
#include "platform/fault.h"
#include "platform/test_support.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using platform::FaultOp;
using platform::testing_support::ReadFile;
using platform::testing_support::WriteFile;

using Entries = std::map<std::string, std::string>;

// The three texts differ, so the bytes found under a name tell which file ended up there. The old
// and new mail are both 10 bytes long, so size alone would not tell them apart.
const std::string kOld = "old mail\r\n";
const std::string kNew = "new mail\r\n";
const std::string kOlder = "older backup\r\n";
const std::string kMessage28 = "Kelvo Error: Unable to rename TARMAIL main or temporary file\n";

// Makes the nth call of one kind of file operation fail with the given error, counted from 1
// within the child. With platform::kFaultKill as the error, the process is killed at that call
// instead.
struct Fault {
  FaultOp op;
  int nth;
  int error;
};

class FinishTest : public MailFileTest {
 protected:
  // The outgoing file (under `repName` on disk), its finished work file and maybe a backup.
  void Lay(bool withBackup, const std::string& repName = "TARMAIL.REP") {
    // Tests call this repeatedly in one directory, so whatever the last run left must go first:
    // the later comparisons cover every file, and a leftover backup would fail them.
    for (const auto& [name, bytes] : Files()) std::remove((dir_ / name).c_str());
    WriteFile(dir_ / repName, kOld);
    WriteFile(files_.work.text, kNew);
    if (withBackup) WriteFile(files_.bak.text, kOlder);
  }

  // Every file of the directory with its bytes.
  Entries Files() const {
    Entries entries;
    DIR* directory = opendir(dir_.path().c_str());
    if (directory == nullptr) return entries;
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A file that cannot be read still gets an entry, so it shows up as a difference instead of
      // being missed.
      entries[name] = ReadFile(dir_ / name).value_or("<unreadable>");
    }
    closedir(directory);
    return entries;
  }

  // The outgoing file as a pass that opens it now would note it.
  platform::FileIdentity Opened() const {
    platform::FileIdentity identity;
    platform::TextFile file;
    EXPECT_EQ(file.OpenRead(files_.rep.text), 0);
    EXPECT_EQ(file.Identity(&identity), 0);
    return identity;
  }

  // Runs FinishMailFile in a child with `faults` armed, the pass having read the outgoing file
  // as it is now, or as `read` when given; returns the wait status, which is the exit code
  // kReplacedExit when the result is kFileReplaced.
  int Finish(bool keepBackup, bool fileChanged, const std::vector<Fault>& faults = {},
             const platform::FileIdentity* read = nullptr) {
    // Taken in the parent before any fault is armed, so this open does not count: the first kOpen
    // in the child is the one that syncs the work file.
    const platform::FileIdentity identity = read != nullptr ? *read : Opened();
    ChildOutcome outcome = RunUnattended([&] {
      for (const Fault& fault : faults) platform::InjectFault(fault.op, fault.nth, fault.error);
      common::Env env;
      common::Run run(common::Program::kKelvo, env);
      if (FinishMailFile(run, files_, identity, keepBackup, fileChanged) ==
          FinishOutcome::kFileReplaced) {
        // Gives this outcome a status of its own. A normal finish and a fatal error both end with
        // 0, and those two are told apart by the messages.
        _exit(kReplacedExit);
      }
    });
    messages_ = outcome.messages;
    return outcome.status;
  }

  static constexpr int kReplacedExit = 42;
  std::string messages_;
};

TEST_F(FinishTest, ReplacesOrDiscards) {
  // The last three cases inject faults that must not stop the replacement. A failed link falls
  // back to a copy, a failed delete of the older backup is ignored, and so is a failed sync of the
  // directory, which is the second sync after that of the work file.
  struct Case {
    const char* name;
    bool withBackup;
    bool keepBackup;
    bool fileChanged;
    std::vector<Fault> faults;
    Entries after;
  } cases[] = {
      {"unchanged", true, true, false, {}, {{"TARMAIL.REP", kOld}, {"TARMAIL.BAK", kOlder}}},
      {"unchanged, BAK off", false, false, false, {}, {{"TARMAIL.REP", kOld}}},
      {"BAK on", false, true, true, {}, {{"TARMAIL.REP", kNew}, {"TARMAIL.BAK", kOld}}},
      {"BAK on, older backup",
       true,
       true,
       true,
       {},
       {{"TARMAIL.REP", kNew}, {"TARMAIL.BAK", kOld}}},
      {"BAK off, older backup", true, false, true, {}, {{"TARMAIL.REP", kNew}}},
      {"links fail",
       true,
       true,
       true,
       {{FaultOp::kLink, 1, 5}},
       {{"TARMAIL.REP", kNew}, {"TARMAIL.BAK", kOld}}},
      {"older backup not deleted",
       true,
       true,
       true,
       {{FaultOp::kDelete, 1, 5}},
       {{"TARMAIL.REP", kNew}, {"TARMAIL.BAK", kOld}}},
      {"directory not synced",
       true,
       true,
       true,
       {{FaultOp::kSync, 2, 5}},
       {{"TARMAIL.REP", kNew}, {"TARMAIL.BAK", kOld}}},
  };
  for (const Case& c : cases) {
    Lay(c.withBackup);
    // Access and modification time, both far in the past, so that any write to the outgoing file
    // would show as a newer modification time. They are set before Finish notes the identity, so
    // the file does not count as changed.
    struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(files_.rep.text.c_str(), past), 0);
    EXPECT_TRUE(ExitedWith(Finish(c.keepBackup, c.fileChanged, c.faults), 0)) << c.name;
    EXPECT_EQ(messages_, "") << c.name;
    EXPECT_EQ(Files(), c.after) << c.name;
    if (!c.fileChanged) {
      struct stat status;
      ASSERT_EQ(stat(files_.rep.text.c_str(), &status), 0);
      EXPECT_EQ(status.st_mtime, 1000000000) << c.name << ": the outgoing file was touched";
    }
  }
}

TEST_F(FinishTest, ReplacesALowerCaseFileInPlace) {
  // The new mail must land under the lower-case name already on disk, not beside it as a second
  // file in upper case. The backup, which did not exist, gets its upper-case name.
  Lay(false, "tarmail.rep");
  EXPECT_TRUE(ExitedWith(Finish(true, true), 0));
  EXPECT_EQ(Files(), (Entries{{"tarmail.rep", kNew}, {"TARMAIL.BAK", kOld}}));
  Lay(false, "tarmail.rep");
  EXPECT_TRUE(ExitedWith(Finish(false, true), 0));
  EXPECT_EQ(Files(), (Entries{{"tarmail.rep", kNew}}));
}

TEST_F(FinishTest, KeepsTheBackupAsPrivateAsTheFileWhenCopied) {
  Lay(false);
  ASSERT_EQ(chmod(files_.rep.text.c_str(), 0600), 0);
  // A link would share the old file's mode anyway. Failing it forces the copy, which has to carry
  // the 0600 over by itself.
  EXPECT_TRUE(ExitedWith(Finish(true, true, {{FaultOp::kLink, 1, 5}}), 0));
  struct stat status;
  ASSERT_EQ(stat(files_.bak.text.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A failed step ends the run with message 28 and a whole outgoing file.
TEST_F(FinishTest, FailuresLeaveAWholeOutgoingFile) {
  // The backup expected shows how far the run got. Failures while syncing the work file come
  // before the older backup is deleted, so it survives; a failed copy comes after, so no backup is
  // left, not even a partial one; a failed rename comes after the link, so the backup holds the
  // old mail. The work file stays in each case.
  struct Case {
    const char* name;
    bool keepBackup;
    std::vector<Fault> faults;
    Entries after;
  } cases[] = {
      {"work file not opened for the sync",
       true,
       {{FaultOp::kOpen, 1, 5}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}, {"TARMAIL.BAK", kOlder}}},
      {"work file not synced",
       true,
       {{FaultOp::kSync, 1, 101}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}, {"TARMAIL.BAK", kOlder}}},
      {"work file not closed",
       true,
       {{FaultOp::kClose, 1, 101}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}, {"TARMAIL.BAK", kOlder}}},
      {"no link and no copy",
       true,
       {{FaultOp::kLink, 1, 5}, {FaultOp::kCreate, 1, 101}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}}},
      {"copy cut short",
       true,
       {{FaultOp::kLink, 1, 5}, {FaultOp::kWrite, 1, 101}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}}},
      {"rename fails",
       true,
       {{FaultOp::kRename, 1, 5}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}, {"TARMAIL.BAK", kOld}}},
      {"rename fails, BAK off",
       false,
       {{FaultOp::kRename, 1, 5}},
       {{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}}},
  };
  for (const Case& c : cases) {
    Lay(true);
    EXPECT_TRUE(ExitedWith(Finish(c.keepBackup, true, c.faults), 0)) << c.name;
    // The exit status is 0 here too, so only the message shows that the run failed.
    EXPECT_EQ(messages_, kMessage28) << c.name;
    EXPECT_EQ(Files(), c.after) << c.name;
  }
}

// However the run ends, the outgoing file is there, whole: the old one or the new one.
TEST_F(FinishTest, AKillAtAnyStepLeavesAWholeOutgoingFile) {
  // Added to a case, this makes the link fail so that the backup is copied, which opens up the
  // steps of the copy to be killed.
  const Fault link = {FaultOp::kLink, 1, 5};
  struct Case {
    const char* name;
    bool keepBackup;
    std::vector<Fault> faults;
  } cases[] = {
      {"open for the sync", true, {}},
      {"sync", true, {}},
      {"close after the sync", true, {}},
      {"delete the backup", true, {}},
      {"link", true, {}},
      {"rename", true, {}},
      {"directory sync", true, {}},
      {"copy: open", true, {link}},
      {"copy: create", true, {link}},
      {"copy: write", true, {link}},
      {"copy: sync", true, {link}},
      {"copy: close", true, {link}},
      {"rename, BAK off", false, {}},
      {"directory sync, BAK off", false, {}},
  };
  // Paired with the cases by index, so both tables must keep the same order. The count depends on
  // the path taken: the second sync is the directory's after a link or without a backup, but the
  // backup copy's when the link fails. The zero errors are not used, as the loop puts kFaultKill
  // in their place.
  const Fault kills[] = {
      {FaultOp::kOpen, 1, 0},   {FaultOp::kSync, 1, 0}, {FaultOp::kClose, 1, 0},
      {FaultOp::kDelete, 1, 0}, {FaultOp::kLink, 1, 0}, {FaultOp::kRename, 1, 0},
      {FaultOp::kSync, 2, 0},   {FaultOp::kOpen, 2, 0}, {FaultOp::kCreate, 1, 0},
      {FaultOp::kWrite, 1, 0},  {FaultOp::kSync, 2, 0}, {FaultOp::kClose, 2, 0},
      {FaultOp::kRename, 1, 0}, {FaultOp::kSync, 2, 0},
  };
  static_assert(std::size(kills) == std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Lay(true);
    std::vector<Fault> faults = c.faults;
    faults.push_back({kills[i].op, kills[i].nth, platform::kFaultKill});
    int status = Finish(c.keepBackup, true, faults);
    // Death by SIGKILL also proves that the step was reached. If the order of operations changed
    // so that the nth call never came, the child would exit normally and fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
    auto rep = ReadFile(files_.rep.text);
    ASSERT_TRUE(rep.has_value()) << c.name;
    EXPECT_TRUE(*rep == kOld || *rep == kNew) << c.name;
  }
}

// Only the file the pass read is replaced: one put in its place, or changed, since it was
// opened is left as it is, the older backup with it, and the work file goes.
TEST_F(FinishTest, ReplacesOnlyTheFileThePassRead) {
  using Change = void (*)(const std::string& rep, const std::string& beside);
  struct Case {
    const char* name;
    Change change;
    std::string repAfterChange;  // what the change leaves under the name
    // True when the change counts as another file under the name, so that FinishMailFile must
    // refuse; it does not mean that the work file replaced anything.
    bool replaced;
  };
  // The cases separate what the identity must notice from what it must ignore. Reading the file
  // again is no change. The rewrite keeps the same file and the same 10 bytes of size, and the
  // touch keeps the contents too, so just the times can give them away.
  const Case cases[] = {
      {"same file", [](const std::string&, const std::string&) {}, kOld, false},
      {"same file, read again",
       [](const std::string& rep, const std::string&) { (void)ReadFile(rep); }, kOld, false},
      {"replaced by a rename",
       [](const std::string& rep, const std::string& beside) {
         WriteFile(beside, "Tarno's\r\n");
         rename(beside.c_str(), rep.c_str());
       },
       "Tarno's\r\n", true},
      {"rewritten in place with the same size",
       [](const std::string& rep, const std::string&) { WriteFile(rep, "OLD MAIL\r\n"); },
       "OLD MAIL\r\n", true},
      {"touched",
       [](const std::string& rep, const std::string&) {
         utimensat(AT_FDCWD, rep.c_str(), nullptr, 0);
       },
       kOld, true},
      {"removed", [](const std::string& rep, const std::string&) { unlink(rep.c_str()); }, "",
       true},
  };
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  for (bool keepBackup : {true, false}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (keepBackup ? ", BAK on" : ", BAK off");
      Lay(true);
      // Long ago, so that a change made now cannot fall within one step of the clock.
      ASSERT_EQ(utimensat(AT_FDCWD, files_.rep.text.c_str(), past, 0), 0) << name;
      // Noted before the change, as a pass would have done when it opened the file, and handed to
      // Finish so that it does not take the identity of the changed file.
      const platform::FileIdentity read = Opened();
      c.change(files_.rep.text, dir_ / "beside");
      const int status = Finish(keepBackup, true, {}, &read);
      EXPECT_EQ(messages_, "") << name;
      Entries expected;
      if (c.replaced) {
        EXPECT_TRUE(ExitedWith(status, kReplacedExit)) << name;
        // The identity is checked before the older backup is deleted, so that backup survives even
        // with backups off. The work file is gone in both settings.
        expected = {{"TARMAIL.BAK", kOlder}};
        if (!c.repAfterChange.empty()) expected["TARMAIL.REP"] = c.repAfterChange;
      } else {
        EXPECT_TRUE(ExitedWith(status, 0)) << name;
        expected = {{"TARMAIL.REP", kNew}};
        if (keepBackup) expected["TARMAIL.BAK"] = kOld;
      }
      EXPECT_EQ(Files(), expected) << name;
    }
  }
}

TEST_F(FinishTest, DoesNothingUnderACutPath) {
  Lay(true);
  MailFilePaths cut = files_;
  // With nothing changed the work file would normally be deleted. Under a cut path the name may
  // not be used, so the file must still be there afterwards.
  cut.work.cut = true;
  files_ = cut;
  EXPECT_TRUE(ExitedWith(Finish(true, false), 0));
  EXPECT_EQ(Files().count("TARMAIL.R$P"), 1u);
  cut.work.cut = false;
  // A cut backup path matters here because a backup is wanted. The run must fail before it touches
  // anything, and the files from Lay are still all in place since the first run left them alone.
  cut.bak.cut = true;
  files_ = cut;
  EXPECT_TRUE(ExitedWith(Finish(true, true), 0));
  EXPECT_EQ(messages_, kMessage28);
  EXPECT_EQ(Files(),
            (Entries{{"TARMAIL.REP", kOld}, {"TARMAIL.R$P", kNew}, {"TARMAIL.BAK", kOlder}}));
}

}  // namespace
}  // namespace kelvo
