#include "kelvo/finish_mail_file.h"

#include "common/messages.h"
#include "kelvo/mail_rewrite.h"
#include "kelvo/outbox.h"
#include "platform/binary_file.h"

namespace kelvo {
namespace {

[[noreturn]] void FailToRename(common::Run& run) {
  common::FatalError(run, common::KelvoMessage::kCannotRename);
}

int SyncFile(const std::string& path) {
  platform::BinaryFile file;
  int result = file.OpenRead(path);
  if (result != 0) return result;
  result = file.Sync();
  int closed = file.Close();
  return result != 0 ? result : closed;
}

// Whether the name still leads to the file the pass read, unchanged since it was opened. Once
// that file has been linked to the backup, its change time is the link's, and only which file
// it is can be told.
bool StillTheFileRead(const std::string& path, const platform::FileIdentity& read, bool linked) {
  platform::FileIdentity now;
  if (platform::IdentifyFile(path, &now) != 0) return false;
  if (linked) return now.device == read.device && now.inode == read.inode;
  return now == read;
}

FinishOutcome LeaveTheOtherFile(common::Run& run, const MailFilePaths& files) {
  platform::DeleteFile(files.work.text);
  run.LeftFile(files.work.text);
  return FinishOutcome::kFileReplaced;
}

}  // namespace

FinishOutcome FinishMailFile(common::Run& run, const MailFilePaths& files,
                             const platform::FileIdentity& read, bool keepBackup,
                             bool fileChanged) {
  if (!fileChanged) {
    // The outgoing file has not been written to, and no backup is made.
    if (!files.work.cut) platform::DeleteFile(files.work.text);
    run.LeftFile(files.work.text);
    return FinishOutcome::kFinished;
  }
  if (files.rep.cut || files.work.cut || (keepBackup && files.bak.cut)) FailToRename(run);
  // The new file must be whole on disk before any name points to it.
  if (SyncFile(files.work.text) != 0) FailToRename(run);
  // A file put in its place while the pass ran (Tarno's, while the user picked a key) holds
  // messages the work file lacks: the rename would lose them.
  if (!StillTheFileRead(files.rep.text, read, /*linked=*/false)) {
    return LeaveTheOtherFile(run, files);
  }
  if (!files.bak.cut) platform::DeleteFile(files.bak.text);
  // The old file stays under its name until the rename replaces it in one step, so a crash
  // never finds the outgoing file missing.
  bool linked = false;
  if (keepBackup) {
    linked = platform::LinkFile(files.rep.text, files.bak.text) == 0;
    if (!linked && platform::CopyFileSynced(files.rep.text, files.bak.text) != 0) FailToRename(run);
  }
  if (!StillTheFileRead(files.rep.text, read, linked)) return LeaveTheOtherFile(run, files);
  if (platform::RenameFile(files.work.text, files.rep.text) != 0) FailToRename(run);
  run.LeftFile(files.work.text);
  // The rename is done; whichever name survives a crash before this names a whole file.
  platform::SyncDirectoryOf(files.rep.text);
  return FinishOutcome::kFinished;
}

void RewriteAndFinishMailFile(const MailRun& run, MailFile* file, bool forumFile) {
  const OutboxMark mark = MarkOutbox(*file);
  for (int again = 0;; ++again) {
    const bool fileChanged = RewriteMailFile(run, file, forumFile);
    if (FinishMailFile(*run.program, file->paths, file->inputIdentity, run.settings->keepBackup,
                       fileChanged) == FinishOutcome::kFinished) {
      return;
    }
    // The copies were of messages that are not sent as they were copied; those of the file
    // now under the name are made by the next pass.
    const bool copiesTakenBack = TakeBackCopies(*run.program, mark);
    if (again == kMaxPassesAgain) FailToRename(*run.program);
    if (!OpenOutgoingFile(file)) {
      common::ShowMessage(*run.program, common::KelvoMessage::kCannotOpenForInput,
                          common::MessageKind::kWarning, {file->paths.rep.text});
      // The file under the name is not one this run wrote: nothing of it is counted.
      file->counts = {};
      return;
    }
    if (copiesTakenBack) ReopenOutbox(*run.program, mark, file);
    CreateWorkFile(*run.program, file);
  }
}

}  // namespace kelvo
