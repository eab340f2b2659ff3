/*
 * Takes one Run and one DravoSettings through Dravo's steps in a fixed order; StartRun fills the
 * settings before decoding reads them.
 */
#include "dravo/dravo_run.h"

#include "common/child_environment.h"
#include "common/run.h"
#include "common/run_report.h"
#include "common/settings.h"
#include "common/start_run.h"
#include "dravo/decoder.h"

namespace dravo {

int RunDravo(common::Env& env) {
  common::Run run(common::Program::kDravo, env);
  common::DravoSettings settings;
  common::StartRun(run, &settings);
  DecodeMessageFile(run, settings);
  common::RestoreEnvironment(run);
  common::WriteRunReport(run);
  // Failures that DecodeMessageFile only reports also end here, with 0.
  return 0;
}

}  // namespace dravo
