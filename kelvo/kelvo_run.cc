#include "kelvo/kelvo_run.h"

#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/settings.h"
#include "kelvo/active_host.h"
#include "platform/paths.h"

namespace kelvo {

int RunKelvo() {
  common::SetProgram(common::Program::kKelvo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();

  common::KelvoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  // PrepareChildEnvironment.
  // PrepareMainMailFile (which begins with FindActiveHostOrExit, called alone until then);
  // the main pass and its finish; the forum pass.
  FindActiveHostOrExit(settings);
  // RestoreEnvironment.
  return 0;
}

}  // namespace kelvo
