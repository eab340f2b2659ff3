#ifndef COMMON_RUN_REPORT_H_
#define COMMON_RUN_REPORT_H_

#include "common/run.h"

namespace common {

// The last words of `run`: closes its console, which leaves the screen as it is with the cursor
// below the last child's output, then writes each of the run's report lines to standard error,
// where they follow that output on the terminal and go into the log of an unattended run, and
// lets them go. Nothing waits for a key. A line that cannot be written is lost without a word.
void WriteRunReport(Run& run);

// Writes "kelvo x.y.z" or "dravo x.y.z" (the run's program, the build's version) to standard
// output and ends with exit code 0, having opened no window and run nothing.
[[noreturn]] void ShowVersion(Run& run);

}  // namespace common

#endif  // COMMON_RUN_REPORT_H_
