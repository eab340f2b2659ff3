#include "kelvo/active_host.h"

#include "common/messages.h"

namespace kelvo {

common::HostRecord FindActiveHostOrExit(const common::KelvoSettings& settings) {
  common::HostRecord host;
  switch (common::FindActiveHost(settings.hostFilePath, &host)) {
    case common::ActiveHostResult::kFound:
      return host;
    case common::ActiveHostResult::kOpenFailed:
      common::ShowMessage(common::KelvoMessage::kCannotOpen, common::MessageKind::kError,
                          {settings.hostFilePath});
      common::FatalExit();
    case common::ActiveHostResult::kNoActiveHost:
      break;
  }
  common::ShowMessage(common::KelvoMessage::kNoActiveHost, common::MessageKind::kError,
                      {settings.hostFilePath});
  common::FatalExit();
}

}  // namespace kelvo
