#include "kelvo/forum_pass.h"

#include <string>

#include "common/messages.h"
#include "common/records.h"
#include "common/work_files.h"
#include "kelvo/finish_mail_file.h"
#include "kelvo/mail_rewrite.h"
#include "platform/binary_file.h"
#include "platform/paths.h"

namespace kelvo {
namespace {

// OUTBOX F and B ask for forum copies.
bool ForumCopiesWanted(const common::KelvoSettings& settings) {
  return settings.outboxSetting == 2 || settings.outboxSetting == 3;
}

void ProcessForum(MailRun* run, const common::ForumRecord& forum) {
  const common::DosPath base = common::ForumBasePath(forum);
  run->files.rep = common::ExtendPath(base, ".REP");
  run->files.work = common::ExtendPath(base, ".R$P");
  run->files.bak = common::ExtendPath(base, ".BAK");
  if (!OpenOutgoingFile(run)) {
    // A forum without an outgoing file has nothing to send; one whose file is there but cannot
    // be read would send its marked messages plain, so the user is told.
    if (!run->files.rep.cut && platform::FileExists(run->files.rep.text)) {
      common::SetMessageText(1, run->files.rep.text);
      common::ShowMessage(common::KelvoMessage::kCannotOpenForInput, common::MessageKind::kWarning);
    }
    return;
  }
  run->outboxMode = OutboxMode::kNone;
  if (ForumCopiesWanted(*run->settings) && forum.saveOutbox) {
    run->outboxPath = common::ForumOutboxPath(forum);
    if (OpenOutboxFile(run->outboxPath, &run->workFiles->outbox)) {
      run->outboxMode = OutboxMode::kForumCopies;
    }
  }
  CreateWorkFile(run);
  const bool fileChanged = RewriteMailFile(run, /*forumFile=*/true);
  FinishMailFile(run->files, run->settings->keepBackup, fileChanged);
}

}  // namespace

void ProcessForumFiles(MailRun* run) {
  run->outboxMode = OutboxMode::kNone;
  platform::RecordFile forums;
  if (run->forumDatabasePath.cut ||
      forums.OpenRead(run->forumDatabasePath.text, common::kForumRecordSize) != 0) {
    common::SetMessageText(1, run->forumDatabasePath.text);
    common::ShowMessage(common::KelvoMessage::kForumFileNotAccessible,
                        common::MessageKind::kWarning);
    return;
  }
  std::string record;
  for (;;) {
    bool end = false;
    // A read error, a short last record among them, ends the pass without a word.
    if (forums.ReadNext(&record, &end) != 0 || end) break;
    const common::ForumRecord forum = common::DecodeForumRecord(record);
    if (forum.active) ProcessForum(run, forum);
  }
  forums.Close();
}

}  // namespace kelvo
