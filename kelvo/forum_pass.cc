#include "kelvo/forum_pass.h"

#include <string>

#include "common/messages.h"
#include "common/records.h"
#include "kelvo/finish_mail_file.h"
#include "platform/binary_file.h"
#include "platform/paths.h"

namespace kelvo {
namespace {

// OUTBOX F and B ask for forum copies.
bool ForumCopiesWanted(const common::KelvoSettings& settings) {
  return settings.outboxSetting == 2 || settings.outboxSetting == 3;
}

void ProcessForum(const MailRun& run, const common::ForumRecord& forum, RunSummary* summary) {
  const common::DosPath base = common::ForumBasePath(forum);
  MailFilePaths paths;
  paths.rep = common::ExtendPath(base, ".REP");
  paths.work = common::ExtendPath(base, ".R$P");
  paths.bak = common::ExtendPath(base, ".BAK");
  MailFile file = MakeMailFile(paths, &run.workFiles());
  if (!OpenOutgoingFile(&file)) {
    // A forum without an outgoing file has nothing to send; one whose file is there but cannot
    // be read would send its marked messages plain, so the user is told.
    if (!paths.rep.cut && platform::FileExists(paths.rep.text)) {
      common::ShowMessage(*run.program, common::KelvoMessage::kCannotOpenForInput,
                          common::MessageKind::kWarning, {paths.rep.text});
    }
    return;
  }
  if (ForumCopiesWanted(*run.settings) && forum.saveOutbox) {
    OpenOutbox(*run.program, common::ForumOutboxPath(forum), OutboxMode::kForumCopies, &file);
  }
  CreateWorkFile(*run.program, &file);
  RewriteAndFinishMailFile(run, &file, /*forumFile=*/true);
  summary->AddFile(paths.rep.text, file.counts);
}

}  // namespace

void ProcessForumFiles(const MailRun& run, RunSummary* summary) {
  platform::RecordFile forums;
  if (run.forumDatabasePath.cut ||
      forums.OpenRead(run.forumDatabasePath.text, common::kForumRecordSize) != 0) {
    common::ShowMessage(*run.program, common::KelvoMessage::kForumFileNotAccessible,
                        common::MessageKind::kWarning, {run.forumDatabasePath.text});
    return;
  }
  std::string record;
  for (;;) {
    bool end = false;
    // A read error, a short last record among them, ends the pass without a word.
    if (forums.ReadNext(&record, &end) != 0 || end) break;
    const common::ForumRecord forum = common::DecodeForumRecord(record);
    if (forum.active) ProcessForum(run, forum, summary);
  }
  forums.Close();
}

}  // namespace kelvo
