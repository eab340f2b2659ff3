#ifndef DRAVO_DRAVO_RUN_H_
#define DRAVO_DRAVO_RUN_H_

namespace common {
class Env;
}

namespace dravo {

// The whole run of Dravo, from the command line to the exit code, meeting the process through
// `env`.
int RunDravo(common::Env& env);

}  // namespace dravo

#endif  // DRAVO_DRAVO_RUN_H_
