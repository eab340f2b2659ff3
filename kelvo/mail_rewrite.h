#ifndef KELVO_MAIL_REWRITE_H_
#define KELVO_MAIL_REWRITE_H_

#include "kelvo/mail_run.h"

namespace kelvo {

// The pass over the outgoing file `file`: expects file->input open, file->output created and
// `file->outboxMode` set (with the outbox open unless none). Writes every message into the
// work file, hands marked ones to EncryptMarkedMessage, shows the DEBUG messages, and returns
// with the input, the work file and the outbox closed (outboxMode none) and MAIL.IN deleted.
// Returns whether a message was replaced, and sets `file->counts` to what the pass did with
// the marked messages. Failures show their message and end the run, or end
// it under the strict I/O check; the outgoing file is never touched.
// A work file without a replaced message is discarded, so nothing is written to it before
// the first marker line (MarkerSearch finds it): the messages before it are then read again
// from the start and written, and a file without markers is read once and leaves its work
// file empty.
bool RewriteMailFile(const MailRun& run, MailFile* file, bool forumFile);

}  // namespace kelvo

#endif  // KELVO_MAIL_REWRITE_H_
