#include "kelvo/kelvo_run.h"

#include "common/messages.h"
#include "common/settings.h"
#include "platform/paths.h"

namespace kelvo {

int RunKelvo() {
  common::SetProgram(common::Program::kKelvo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();

  common::KelvoSettings settings;
  common::ReadSettings(&settings);
  // ResolvePaths, then PrepareChildEnvironment.
  // PrepareMainMailFile; the main pass and its finish; the forum pass.
  // RestoreEnvironment.
  return 0;
}

}  // namespace kelvo
