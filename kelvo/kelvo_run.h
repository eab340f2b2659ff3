#ifndef KELVO_KELVO_RUN_H_
#define KELVO_KELVO_RUN_H_

namespace common {
class Env;
}

namespace kelvo {

// The whole run of Kelvo, from the command line to the exit code, meeting the process through
// `env`.
int RunKelvo(common::Env& env);

}  // namespace kelvo

#endif  // KELVO_KELVO_RUN_H_
