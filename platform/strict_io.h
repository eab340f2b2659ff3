#ifndef PLATFORM_STRICT_IO_H_
#define PLATFORM_STRICT_IO_H_

namespace platform {

// The strict I/O check: when `result` is not 0, writes "Runtime error N" as one line to
// standard error, restores the terminal, runs the registered exit clean-up (init.h) and ends
// the process with exit code N. Returns
// normally only when `result` is 0.
void StrictIoCheck(int result);

}  // namespace platform

#endif  // PLATFORM_STRICT_IO_H_
