#ifndef PLATFORM_SPAWN_H_
#define PLATFORM_SPAWN_H_

// Starting a child and waiting for it, for the pieces of this layer that run children;
// nothing outside platform/ includes it.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ChildTerminal;
}

namespace platform::internal {

struct Redirections;

// Forks and starts `program` (a host path) with `arguments` (the first is the program) and
// exactly `environment`, umask 077, default signal handlers and the descriptors of
// `redirections`, which it closes; `terminal` (null: none) decides where the rest lead, and
// is given Begin and End around the run. Meanwhile this process ignores SIGINT and SIGQUIT.
// Returns 0 when the program started, with `*exitStatus` set as RunChild says, else the DOS
// error number of the start that failed.
int Spawn(const std::string& program, std::vector<std::string>& arguments,
          std::vector<std::string>& environment, Redirections* redirections,
          ChildTerminal* terminal, int* exitStatus);

// Waits for the child `pid` to end, through interruptions. False when it cannot be waited
// for; else `*status` is what waitpid gives.
bool WaitForChild(pid_t pid, int* status);

// The DOS error number of a start that failed with errno `err` (`hostPath`: the program).
int StartErrorFromErrno(int err, std::string_view hostPath);

}  // namespace platform::internal

#endif  // PLATFORM_SPAWN_H_
