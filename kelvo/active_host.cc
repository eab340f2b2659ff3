#include "kelvo/active_host.h"

#include "common/messages.h"

namespace kelvo {

common::HostRecord FindActiveHostOrExit(const common::KelvoSettings& settings) {
  common::HostRecord host;
  switch (common::FindActiveHost(settings.hostFilePath, &host)) {
    case common::ActiveHostResult::kFound:
      return host;
    case common::ActiveHostResult::kOpenFailed:
      common::SetMessageText(1, settings.hostFilePath);
      common::ShowMessage(common::KelvoMessage::kCannotOpen, common::MessageKind::kError);
      common::FatalExit();
    case common::ActiveHostResult::kNoActiveHost:
      break;
  }
  common::SetMessageText(1, settings.hostFilePath);
  common::ShowMessage(common::KelvoMessage::kNoActiveHost, common::MessageKind::kError);
  common::FatalExit();
}

}  // namespace kelvo
