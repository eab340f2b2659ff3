#include "kelvo/mail_run.h"

#include "common/messages.h"
#include "common/records.h"
#include "common/work_files.h"
#include "kelvo/active_host.h"
#include "kelvo/load_key_list.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using common::KelvoMessage;
using common::MessageKind;

[[noreturn]] void FailWithPath(KelvoMessage message, std::string_view path) {
  common::SetMessageText(1, path);
  common::ShowMessage(message, MessageKind::kError);
  common::FatalExit();
}

void OpenHostOutbox(const common::KelvoSettings& settings, const common::HostRecord& host,
                    MailRun* run) {
  run->outboxMode = OutboxMode::kNone;
  bool mailCopies = settings.outboxSetting == 1 || settings.outboxSetting == 3;
  if (!mailCopies || !host.saveOutbox) return;
  run->outboxPath = common::HostOutboxPath(run->hostDirectory, host);
  if (OpenOutboxFile(run->outboxPath, &run->workFiles->outbox)) {
    run->outboxMode = OutboxMode::kMailCopies;
  }
}

void OpenMainMailFile(MailRun* run) {
  if (!OpenOutgoingFile(run)) {
    common::SetMessageText(1, run->files.rep.text);
    common::ShowMessage(KelvoMessage::kCannotOpenForInput, MessageKind::kWarning);
    // No pass writes copies now; the forum pass opens outboxes of its own.
    if (run->outboxMode != OutboxMode::kNone) {
      run->workFiles->outbox.Close();
      run->outboxMode = OutboxMode::kNone;
    }
    return;
  }
  CreateWorkFile(run);
  run->mainPassRuns = true;
}

}  // namespace

bool OpenOutboxFile(const common::DosPath& path, platform::TextFile* outbox) {
  int result = platform::kAccessDenied;
  if (!path.cut) {
    result = platform::FileExists(path.text)
                 ? outbox->OpenAppend(path.text)
                 : outbox->Create(path.text, platform::CreateMode::kFreshPrivate);
  }
  if (result == 0) return true;
  common::SetMessageText(1, path.text);
  common::ShowMessage(common::KelvoMessage::kCannotOpenOutbox, common::MessageKind::kError);
  return false;
}

bool OpenOutgoingFile(MailRun* run) {
  const common::DosPath& rep = run->files.rep;
  return !rep.cut && run->workFiles->mailInput.OpenRead(rep.text) == 0;
}

void CreateWorkFile(MailRun* run) {
  const MailFilePaths& paths = run->files;
  int permissions = -1;
  if (platform::FilePermissions(paths.rep.text, &permissions) != 0) permissions = -1;
  int result = paths.work.cut
                   ? platform::kAccessDenied
                   : run->workFiles->mailOutput.Create(
                         paths.work.text, platform::CreateMode::kFreshPrivate, permissions);
  if (result != 0) FailWithPath(KelvoMessage::kCannotOpenForOutput, paths.work.text);
}

MailRun PrepareMainMailFile(const common::KelvoSettings& settings, common::WorkFiles* workFiles) {
  MailRun run;
  run.settings = &settings;
  run.workFiles = workFiles;
  common::HostRecord host = FindActiveHostOrExit(settings);
  // The key list is loaded here, once per run, before any mail file is opened.
  LoadKeyList(settings, &workFiles->bodyFile, &run.keys);
  run.senderIdentity = common::SenderIdentity(host);
  run.hostDirectory = common::HostDirectory(host);
  run.files.rep = common::MailFilePath(run.hostDirectory, ".REP");
  run.files.work = common::MailFilePath(run.hostDirectory, ".R$P");
  run.files.bak = common::MailFilePath(run.hostDirectory, ".BAK");
  run.forumDatabasePath = common::ForumDatabasePath(run.hostDirectory);
  OpenHostOutbox(settings, host, &run);
  OpenMainMailFile(&run);
  run.forumPassOn = settings.forumPass;
  if (run.forumPassOn &&
      (run.forumDatabasePath.cut || !platform::FileExists(run.forumDatabasePath.text))) {
    common::SetMessageText(1, run.forumDatabasePath.text);
    common::ShowMessage(KelvoMessage::kForumFileNotAccessible, MessageKind::kWarning);
    run.forumPassOn = false;
  }
  return run;
}

}  // namespace kelvo
