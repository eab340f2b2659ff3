#ifndef COMMON_CHILD_ENVIRONMENT_H_
#define COMMON_CHILD_ENVIRONMENT_H_

#include "common/run.h"
#include "common/settings.h"

namespace common {

// Puts PGPPASS and PGPPATH into the program's own environment block, run.CurrentEnvironment()
// (stripping the block to the variables children need when it lacks room, after keeping a copy
// of it in run.foundEnvironment()). Run once, after ResolvePaths and before the first child.
// Reports problems as Warnings; never ends the run.
void PrepareChildEnvironment(Run& run, const KelvoSettings& settings);
void PrepareChildEnvironment(Run& run, const DravoSettings& settings);

// Puts the block back as the program found it (or removes PGPPASS), releasing the copy. Run
// once at the end of a normal run.
void RestoreEnvironment(Run& run);

}  // namespace common

#endif  // COMMON_CHILD_ENVIRONMENT_H_
