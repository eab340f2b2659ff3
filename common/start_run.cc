#include "common/start_run.h"

#include <string>
#include <vector>

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run_report.h"
#include "platform/paths.h"

namespace common {
namespace {

// Whoever can change KELVO.CFG chooses the program that gets the pass phrase: such a file
// ends the run (message 37 or 22). One whose pass phrase others can read is used, with a
// warning (38 or 23).
void CheckConfigAccess(Run& run, const std::string& configPath, ConfigAccess access) {
  if (access == ConfigAccess::kPrivate) return;
  if (access == ConfigAccess::kChangeableByOthers) {
    FatalError(run,
               {KelvoMessage::kConfigChangeableByOthers, DravoMessage::kConfigChangeableByOthers},
               MessageArgs(configPath));
  }
  ShowMessage(
      run, {KelvoMessage::kConfigPassReadableByOthers, DravoMessage::kConfigPassReadableByOthers},
      MessageKind::kWarning, MessageArgs(configPath));
}

// Each line of KELVO.CFG that set nothing is named when the run ends, on an error too.
void NoteUnknownSettings(Run& run, const std::vector<std::string>& unknownSettings) {
  const std::string prefix = run.program() == Program::kKelvo ? "kelvo: " : "dravo: ";
  for (const std::string& words : unknownSettings) run.AddReportLine(prefix + words);
}

template <typename SettingsT>
void Start(Run& run, SettingsT* settings) {
  if (AsksForUsage(platform::CommandTail())) ShowUsage(run);
  if (AsksForVersion(platform::CommandTail())) ShowVersion(run);
  ReadSettings(settings);
  NoteUnknownSettings(run, settings->unknownSettings);
  CheckConfigAccess(run, settings->configPath, settings->configAccess);
  ResolvePaths(run, settings);
  PrepareChildEnvironment(run, *settings);
}

}  // namespace

void StartRun(Run& run, KelvoSettings* settings) { Start(run, settings); }

void StartRun(Run& run, DravoSettings* settings) { Start(run, settings); }

}  // namespace common
