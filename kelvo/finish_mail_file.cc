#include "kelvo/finish_mail_file.h"

#include "common/messages.h"
#include "platform/binary_file.h"
#include "platform/file_ops.h"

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

}  // namespace

void FinishMailFile(common::Run& run, const MailFilePaths& files, bool keepBackup,
                    bool fileChanged) {
  if (!fileChanged) {
    // The outgoing file has not been written to, and no backup is made.
    if (!files.work.cut) platform::DeleteFile(files.work.text);
    return;
  }
  if (files.rep.cut || files.work.cut || (keepBackup && files.bak.cut)) FailToRename(run);
  // The new file must be whole on disk before any name points to it.
  if (SyncFile(files.work.text) != 0) FailToRename(run);
  if (!files.bak.cut) platform::DeleteFile(files.bak.text);
  // The old file stays under its name until the rename replaces it in one step, so a crash
  // never finds the outgoing file missing.
  if (keepBackup && platform::LinkFile(files.rep.text, files.bak.text) != 0 &&
      platform::CopyFileSynced(files.rep.text, files.bak.text) != 0) {
    FailToRename(run);
  }
  if (platform::RenameFile(files.work.text, files.rep.text) != 0) FailToRename(run);
  // The rename is done; whichever name survives a crash before this names a whole file.
  platform::SyncDirectoryOf(files.rep.text);
}

}  // namespace kelvo
