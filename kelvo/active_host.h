#ifndef KELVO_ACTIVE_HOST_H_
#define KELVO_ACTIVE_HOST_H_

#include "common/records.h"
#include "common/run.h"
#include "common/settings.h"

namespace kelvo {

// The active host of HOSTS.DB at `settings.hostFilePath`. Kelvo cannot work without it: when
// the file cannot be opened (message 19) or holds no active host (message 18) this shows the
// Error and ends the run through FatalExit, so it returns only with a host.
common::HostRecord FindActiveHostOrExit(common::Run& run, const common::KelvoSettings& settings);

}  // namespace kelvo

#endif  // KELVO_ACTIVE_HOST_H_
