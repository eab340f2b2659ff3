#ifndef DRAVO_DRAVO_RUN_H_
#define DRAVO_DRAVO_RUN_H_

namespace dravo {

// The whole run of Dravo, from the command line to the exit code.
int RunDravo();

}  // namespace dravo

#endif  // DRAVO_DRAVO_RUN_H_
