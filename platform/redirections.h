#ifndef PLATFORM_REDIRECTIONS_H_
#define PLATFORM_REDIRECTIONS_H_

// The interpreter's redirections of a child's standard input and output, for the pieces of
// this layer that run children; nothing outside platform/ includes it.

#include <vector>

#include "platform/command_line.h"
#include "platform/internal.h"

namespace platform::internal {

// The descriptors a child gets for its standard input and output, -1 where not redirected;
// each is above 2 and closed on exec.
struct Redirections {
  ScopedFd input;
  ScopedFd output;

  void CloseAll() {
    input.Reset();
    output.Reset();
  }
};

// Opens every redirection among `tokens`, left to right, as an interpreter would; the last
// one of each direction is the one the child gets. ">" makes its file fresh (whatever entry
// had the name goes; created exclusively, never through a link, readable by the user alone);
// ">>" appends to an existing regular file and makes any other fresh. False when one cannot
// be opened or an operator has no word for its target.
bool OpenRedirections(const std::vector<Token>& tokens, Redirections* redirections);

// Keeps a descriptor away from 0 to 2, which the child's redirections overwrite: returns
// `fd` itself when it is above 2 or negative, else a close-on-exec copy above 2 (or -1) and
// `fd` closed.
int AboveStandard(int fd);

}  // namespace platform::internal

#endif  // PLATFORM_REDIRECTIONS_H_
