#include "dravo/dravo_run.h"

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/settings.h"
#include "dravo/decoder.h"
#include "platform/paths.h"

namespace dravo {

int RunDravo() {
  common::SetProgram(common::Program::kDravo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();

  common::DravoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  common::PrepareChildEnvironment(settings);
  DecodeMessageFile(settings);
  common::RestoreEnvironment();
  return 0;
}

}  // namespace dravo
