#ifndef COMMON_CHILD_ENVIRONMENT_H_
#define COMMON_CHILD_ENVIRONMENT_H_

#include "common/settings.h"

namespace common {

// Puts PGPPASS and PGPPATH into the program's own environment block (stripping the block to
// the variables children need when it lacks room, after keeping a copy). Run once, after
// ResolvePaths and before the first child. Reports problems as Warnings; never ends the run.
void PrepareChildEnvironment(const KelvoSettings& settings);
void PrepareChildEnvironment(const DravoSettings& settings);

// Puts the block back as the program found it (or removes PGPPASS). Run once at the end of a
// normal run.
void RestoreEnvironment();

}  // namespace common

#endif  // COMMON_CHILD_ENVIRONMENT_H_
