#include "common/start_run.h"

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "platform/paths.h"

namespace common {
namespace {

template <typename SettingsT>
void Start(Run& run, SettingsT* settings) {
  if (AsksForUsage(platform::CommandTail())) ShowUsage(run);
  ReadSettings(settings);
  ResolvePaths(run, settings);
  PrepareChildEnvironment(run, *settings);
}

}  // namespace

void StartRun(Run& run, KelvoSettings* settings) { Start(run, settings); }

void StartRun(Run& run, DravoSettings* settings) { Start(run, settings); }

}  // namespace common
