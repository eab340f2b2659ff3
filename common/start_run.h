#ifndef COMMON_START_RUN_H_
#define COMMON_START_RUN_H_

#include "common/run.h"
#include "common/settings.h"

namespace common {

// The start of a run, the same in both programs: the usage window when the command tail asks
// for it (AsksForUsage), so that asking for help never runs a pass or decodes and deletes
// MAIL.PGP, and the version when it asks for that (AsksForVersion, ShowVersion); then the
// settings (ReadSettings), whose words about KELVO.CFG keys that set nothing become the run's
// first report lines (WriteRunReport); the refusal of a KELVO.CFG that others can change
// (message 37 or 22, a fatal end) or the warning for one whose pass phrase others can read
// (38 or 23); the paths (ResolvePaths) and the child environment
// (PrepareChildEnvironment). Returns only when the run goes on; `run` must be ended with
// RestoreEnvironment.
void StartRun(Run& run, KelvoSettings* settings);
void StartRun(Run& run, DravoSettings* settings);

}  // namespace common

#endif  // COMMON_START_RUN_H_
