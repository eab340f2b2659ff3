#ifndef KELVO_FINISH_MAIL_FILE_H_
#define KELVO_FINISH_MAIL_FILE_H_

#include "kelvo/mail_run.h"

namespace kelvo {

// Run right after each RewriteMailFile. When `fileChanged`, the work file takes the place of
// the outgoing file: the old one becomes the ".BAK" (`keepBackup`) or goes, an older ".BAK"
// goes first. The work file is made durable before, and the directory after, and the ".REP"
// is replaced by one rename, so that at no moment, a crash included, is there no complete
// ".REP". A failure is message 28 and ends `run` with the ".REP" complete, old or new.
// Otherwise the work file is deleted and the outgoing file is left as it was. Nothing is ever
// done under a cut path.
void FinishMailFile(common::Run& run, const MailFilePaths& files, bool keepBackup,
                    bool fileChanged);

}  // namespace kelvo

#endif  // KELVO_FINISH_MAIL_FILE_H_
