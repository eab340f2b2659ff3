#ifndef KELVO_KELVO_RUN_H_
#define KELVO_KELVO_RUN_H_

namespace kelvo {

// The whole run of Kelvo, from the command line to the exit code.
int RunKelvo();

}  // namespace kelvo

#endif  // KELVO_KELVO_RUN_H_
