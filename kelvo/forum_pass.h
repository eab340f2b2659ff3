#ifndef KELVO_FORUM_PASS_H_
#define KELVO_FORUM_PASS_H_

#include "kelvo/mail_run.h"
#include "kelvo/run_summary.h"

namespace kelvo {

// The pass over every active forum's outgoing file, in the order of FORUMS.DB's records, after
// the main mail file: a forum without ".REP" is skipped without a word, one whose ".REP" is there
// but cannot be opened with message 16 (its marked messages would go out plain); for the
// others, their outbox when OUTBOX asks for forum copies and the record for an outbox (message
// 32 when it cannot be opened, and no copies), the ".R$P" created (message 17 and the end of
// the run), and RewriteAndFinishMailFile as a forum file. Message 30 when FORUMS.DB
// cannot be opened; a read error in it ends the pass after the forums already done. Each
// forum is a MailFile of its own, in the work files of `run`; each forum's file goes into
// `summary` once its pass is finished.
void ProcessForumFiles(const MailRun& run, RunSummary* summary);

}  // namespace kelvo

#endif  // KELVO_FORUM_PASS_H_
