#ifndef KELVO_ENCRYPT_MESSAGE_H_
#define KELVO_ENCRYPT_MESSAGE_H_

#include "kelvo/message_writer.h"

namespace kelvo {

// Called by the pass at the end line of a marked message that is not an upload, with MAIL.IN
// holding the message's ordinary body lines and closed, and the work file open where the
// message belongs. Writes the message into the work file, replaced or unchanged (markers at
// the top of its body, so that the next run offers it again); sets `state.fileChanged` only
// when it was replaced. Returns normally except on the fatal failures of the writes.
void EncryptMarkedMessage(MessageState& state);

}  // namespace kelvo

#endif  // KELVO_ENCRYPT_MESSAGE_H_
