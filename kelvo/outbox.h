#ifndef KELVO_OUTBOX_H_
#define KELVO_OUTBOX_H_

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

}  // namespace kelvo

#endif  // KELVO_OUTBOX_H_
