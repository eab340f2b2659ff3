#include "dravo/dravo_run.h"

#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/settings.h"
#include "platform/paths.h"

namespace dravo {

int RunDravo() {
  common::SetProgram(common::Program::kDravo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();

  common::DravoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  // PrepareChildEnvironment.
  // DecodeMessageFile.
  // RestoreEnvironment.
  return 0;
}

}  // namespace dravo
