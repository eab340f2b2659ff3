#ifndef PLATFORM_CHILD_H_
#define PLATFORM_CHILD_H_

#include <cstddef>
#include <string_view>

// The word splitting that RunChild applies, SplitDosArguments, is declared there.
#include "platform/dos_arguments.h"

namespace platform {

class ChildTerminal;

// Runs a child and waits for it. `commandLine` is the program (the text before the first
// blank, or the first word when the line begins with a double quote) and its parameter text.
// With `throughInterpreter` the layer's own interpreter runs the line instead: the same word
// splitting plus ">", ">>" and "<" redirections (a target may be quoted) and nothing
// else, a program without a directory part looked for in the absolute entries of PATH (never
// in the current directory); no shell is ever involved.
// The child gets exactly the variables of `envBlock` (block form, see environment.h), the
// program path and every argument beginning with a drive letter and a colon in host form, a
// DOS-form PGPPATH in host form, umask 077 and default signal handlers; meanwhile this process
// ignores SIGINT and SIGQUIT, and `terminal` (null: the child is kShared) decides where the
// child's standard input, output and error lead; it must outlive the call.
// Returns 0 when the child started, else a DOS error number (2 not found, also for an empty
// command line; 5 access denied; 8 no memory; 11 not an executable). `*exitStatus` gets the
// exit code in the low byte; a child ended by a signal gives the signal number in the low byte
// and 1 (SIGINT) or 2 (any other) in the high byte. A redirection that cannot be opened is a
// start that failed: result 5, and nothing is run.
int RunChild(std::string_view commandLine, bool throughInterpreter, const char* envBlock,
             size_t envSize, ChildTerminal* terminal, int* exitStatus);

// How a child meets the screen.
enum class ChildTerminalMode {
  // It inherits this process's standard input, output and error as they are.
  kShared,
  // Its standard output and error, where not redirected, are a pseudo-terminal of its own,
  // whose output goes to ChildTerminal::Output alone; its standard input is inherited.
  kCaptured,
  // As kCaptured, and the pseudo-terminal is also its controlling terminal and, where not
  // redirected, its standard input. Meanwhile this process's standard input (the user's
  // terminal) is in raw mode and passed on to the child byte for byte, so Ctrl+C reaches the
  // child alone; what the child writes is also copied to standard output as it comes, and
  // the pseudo-terminal follows the size of the terminal on standard output. The child's
  // terminal starts with the modes that standard input has when Begin returns.
  kTerminal,
};

// Where the screen lives while children run: the program's console gives one to RunChild.
// Output, Resized and End come only after a Begin, and End after every Begin, once the child
// has ended or could not be started.
class ChildTerminal {
 public:
  virtual ~ChildTerminal() = default;
  // Called just before a child starts; for kCaptured and kTerminal sets the size of the
  // child's terminal. A pseudo-terminal that cannot be opened makes the run kShared.
  virtual ChildTerminalMode Begin(int* rows, int* columns) = 0;
  // What the child wrote to its terminal (after the terminal's output processing), in order.
  virtual void Output(const char* bytes, size_t size) = 0;
  // The user's terminal, and so the child's, has a new size (kTerminal only).
  virtual void Resized(int rows, int columns) = 0;
  virtual void End() = 0;
};

}  // namespace platform

#endif  // PLATFORM_CHILD_H_
