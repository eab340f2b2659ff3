/*
 * Looks up the active host in the file the settings name and either returns its record or ends the
 * run with a message naming that file.
 */
#include "kelvo/active_host.h"

#include "common/messages.h"

namespace kelvo {

common::HostRecord FindActiveHostOrExit(common::Run& run, const common::KelvoSettings& settings) {
  common::HostRecord host;
  switch (common::FindActiveHost(settings.hostFilePath, &host)) {
    case common::ActiveHostResult::kFound:
      return host;
    case common::ActiveHostResult::kOpenFailed:
      // FatalError does not return, so control cannot fall into the next case.
      common::FatalError(run, common::KelvoMessage::kCannotOpen, {settings.hostFilePath});
    case common::ActiveHostResult::kNoActiveHost:
      break;
  }
  common::FatalError(run, common::KelvoMessage::kNoActiveHost, {settings.hostFilePath});
}

}  // namespace kelvo
