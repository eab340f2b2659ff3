#ifndef KELVO_FINISH_MAIL_FILE_H_
#define KELVO_FINISH_MAIL_FILE_H_

#include "kelvo/mail_run.h"
#include "platform/file_ops.h"

namespace kelvo {

// How often the file in hand is gone through again when another one has taken its place.
inline constexpr int kMaxPassesAgain = 3;

enum class FinishOutcome {
  kFinished,      // replaced, or left as it was when nothing changed
  kFileReplaced,  // another file stands under the name: left as it is, the work file deleted
};

// Run right after each RewriteMailFile. When `fileChanged`, the work file takes the place of
// the outgoing file: the old one becomes the ".BAK" (`keepBackup`) or goes, an older ".BAK"
// goes first. The work file is made durable before, and the directory after, and the ".REP"
// is replaced by one rename, so that at no moment, a crash included, is there no complete
// ".REP". A failure is message 28 and ends `run` with the ".REP" complete, old or new.
// Before anything is replaced, the file under the ".REP" name must still be `read`, the one
// the pass read (as it was opened); when it is not, the work file goes and the result is
// kFileReplaced, the ".REP" left as it is (its ".BAK" too, unless it was replaced in the
// moment between the check and the rename). Otherwise the work file is deleted and the
// outgoing file is left as it was. Nothing is ever done under a cut path.
FinishOutcome FinishMailFile(common::Run& run, const MailFilePaths& files,
                             const platform::FileIdentity& read, bool keepBackup, bool fileChanged);

// The outgoing file `file` from its pass to its finish: RewriteMailFile, then FinishMailFile.
// When another file took its place during the pass, the pass's outbox copies are taken back
// and the file now under the name is gone through from the start (its marked messages offered
// again), at most kMaxPassesAgain times; after that message 28 ends the run with nothing
// replaced. A file that cannot be opened again is message 16 (a warning) and stays as it is,
// its counts emptied.
// Expects what RewriteMailFile expects, the outbox not yet written to.
void RewriteAndFinishMailFile(const MailRun& run, MailFile* file, bool forumFile);

}  // namespace kelvo

#endif  // KELVO_FINISH_MAIL_FILE_H_
