#include "dravo/dravo_run.h"

#include <string>

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run.h"
#include "common/settings.h"
#include "dravo/decoder.h"
#include "platform/paths.h"

namespace dravo {

int RunDravo(common::Env& env) {
  common::Run run(common::Program::kDravo, env);
  {
    // Asking for help must never run a pass (or decode and delete MAIL.PGP). The copy of
    // the tail, which may hold the pass phrase, goes at once.
    const std::string tail = common::Trim(platform::CommandTail());
    if (tail.empty() || tail == "--help" || tail == "-h" || tail == "/?") common::ShowUsage(run);
  }

  common::DravoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(run, &settings);
  common::PrepareChildEnvironment(run, settings);
  DecodeMessageFile(run, settings);
  common::RestoreEnvironment(run);
  return 0;
}

}  // namespace dravo
