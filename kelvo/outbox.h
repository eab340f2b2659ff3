#ifndef KELVO_OUTBOX_H_
#define KELVO_OUTBOX_H_

#include <cstdint>
#include <string>

#include "kelvo/mail_run.h"
#include "platform/clock.h"

namespace kelvo {

// The clock as the copies show it: "dd-nnn-yy" and "hh:mm:ss".
std::string OutboxDate(const platform::LocalDateTime& now);
std::string OutboxTime(const platform::LocalDateTime& now);

// Appends a plain copy of the message just replaced to the open outbox, in the layout of
// `state.file->outboxMode` (nothing when it is none): a short header (mail copies with the
// address lines), then MAIL.IN, the body as PGP was given it. Reads the clock for each copy.
// Shows nothing: MAIL.IN that cannot be opened gives no copy, and a failed read or write ends
// the copy where it happened.
void CopyToOutbox(MessageState& state);

// Where the outbox of the file in hand stood before a pass, so that the copies of a pass that is
// gone through again can be taken back.
struct OutboxMark {
  OutboxMode mode = OutboxMode::kNone;  // none: no outbox open, nothing to take back
  common::DosPath path;
  bool lengthKnown = false;
  uint64_t length = 0;
};

// The mark of `file`'s outbox as it stands now: to be taken before the pass writes to it.
OutboxMark MarkOutbox(const MailFile& file);
// Cuts the outbox of `mark`, closed by the pass, back to its length then. True when it was
// (or there was nothing to take back); else message 32 on the console of `program`, since the
// outbox must then get no more copies.
bool TakeBackCopies(common::Run& program, const OutboxMark& mark);
// Opens the outbox of `mark` again for `file`'s next pass, as OpenOutbox does (message 32 when
// it cannot be opened). Nothing when there was none.
void ReopenOutbox(common::Run& program, const OutboxMark& mark, MailFile* file);

}  // namespace kelvo

#endif  // KELVO_OUTBOX_H_
