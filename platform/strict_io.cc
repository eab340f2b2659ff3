#include "platform/strict_io.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/init.h"

namespace platform {

void StrictIoCheck(int result) {
  if (result == 0) return;
  // The terminal comes back first: a line written while the full-screen display is up would
  // vanish with it.
  RestoreTerminal();
  RunExitCleanup();
  std::fflush(stdout);
  char line[32];
  int length = std::snprintf(line, sizeof line, "Runtime error %d\n", result);
  if (length > 0) {
    ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(length));
    (void)ignored;
  }
  std::exit(result);
}

}  // namespace platform
