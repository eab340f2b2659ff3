#ifndef KELVO_ENCRYPT_MESSAGE_H_
#define KELVO_ENCRYPT_MESSAGE_H_

#include <string>
#include <string_view>

#include "kelvo/message_writer.h"

namespace kelvo {

// The search text of the pick window, from the header's field 3: its characters from the
// first on while each is a letter A to Z or a to z, a blank, a comma, a full stop or a colon,
// never its last character ("Smith" gives "Smit").
std::string ToName(std::string_view to);

// Called by the pass at the end line of a marked message that is not an upload, with MAIL.IN
// holding the message's ordinary body lines and closed, and the work file open where the
// message belongs. Writes the message into the work file, replaced or unchanged (markers at
// the top of its body, so that the next run offers it again); sets `state.fileChanged` only
// when it was replaced. The user picks the recipient's key (none: the message stays); PGP's
// output replaces the body only when PGP ended with status 0 and wrote nothing but its armour
// of the right kind (for "##PRIVATE##" message blocks whose first packet is a public-key
// encrypted session key, for "##SIGNATURE##" alone a signed or any message block). Every message
// that stays plain is reported (message 25). Returns whether the message was replaced; does not
// return on the fatal failures of reading MAIL.PGP and of the writes (message 31).
bool EncryptMarkedMessage(MessageState& state);

}  // namespace kelvo

#endif  // KELVO_ENCRYPT_MESSAGE_H_
