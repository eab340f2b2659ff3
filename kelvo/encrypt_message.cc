#include "kelvo/encrypt_message.h"

#include "common/messages.h"

namespace kelvo {

void EncryptMarkedMessage(MessageState& state) {
  // No message is replaced yet: each one goes back as it came, and the user is told that it
  // went unencrypted.
  WriteMessageUnchanged(state);
  common::SetMessageText(1, state.fields.to);
  common::SetMessageText(2, state.fields.subject);
  common::ShowMessage(common::KelvoMessage::kNotEncrypted, common::MessageKind::kWarning);
}

}  // namespace kelvo
