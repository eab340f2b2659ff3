#ifndef PLATFORM_CHILD_PTY_H_
#define PLATFORM_CHILD_PTY_H_

// A child's own terminal: its pseudo-terminal, the user's terminal meanwhile, and the relay
// between them, for the pieces of this layer that run children; nothing outside platform/
// includes it.

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include "platform/child.h"
#include "platform/internal.h"

namespace platform::internal {

// The pseudo-terminal of one child run.
struct Pty {
  ScopedFd master;
  ScopedFd slave;
};

// Asks `terminal` (null: none registered) how the next child meets the screen and, unless
// kShared, opens `*pty` at the size Begin gives, its master side not blocking; for kTerminal
// with the modes standard input has now. A pseudo-terminal that cannot be opened, or a size
// below one cell, makes the run kShared. The caller owes `terminal` its End.
ChildTerminalMode BeginChildTerminal(ChildTerminal* terminal, Pty* pty);

// The user's terminal while a child has its own: raw, so that every key reaches the child,
// and the signals that concern the terminal taken through a descriptor, so that a resize
// reaches the child's terminal and an ending signal finds the user's modes restored. The
// destructor puts the modes and the signal mask back.
class UserTerminal {
 public:
  UserTerminal();
  ~UserTerminal();
  UserTerminal(const UserTerminal&) = delete;
  UserTerminal& operator=(const UserTerminal&) = delete;

  int signals() const { return signals_; }

  // Handles the signals that came: a resize goes on to the child's terminal `master` and to
  // `terminal`; an ending signal is delivered with the user's modes back in place.
  void TakeSignals(int master, ChildTerminal* terminal);

 private:
  void MakeRaw();
  void RestoreModes();

  termios userModes_{};
  bool haveModes_ = false;
  sigset_t taken_, oldMask_;
  int signals_ = -1;
  bool resized_ = false;
};

// Carries the output of the child `pid` from its terminal `master` to `terminal` (and, with
// `user`, to standard output, while the keyboard goes to the child) until the child has
// ended and its terminal has nothing more to say; then reaps it into `*status`. False when
// the child could not be waited for.
bool RelayUntilEnd(pid_t pid, int master, ChildTerminal* terminal, UserTerminal* user, int* status);

}  // namespace platform::internal

#endif  // PLATFORM_CHILD_PTY_H_
