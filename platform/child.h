#ifndef PLATFORM_CHILD_H_
#define PLATFORM_CHILD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter text by the DOS C run-time rules: blanks separate; double quotes group
// and are removed; 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal
// quote; other backslashes are literal.
std::vector<std::string> SplitDosArguments(std::string_view text);

// Runs a child and waits for it. `commandLine` is the program (the text before the first
// blank) and its parameter text. With `throughInterpreter` the layer's own interpreter runs
// the line instead: the same word splitting plus ">", ">>" and "<" redirections and nothing
// else, a program without a directory part looked for on PATH; no shell is ever involved.
// The child gets exactly the variables of `envBlock` (block form, see environment.h), the
// program path and every argument beginning with a drive letter and a colon in host form, a
// DOS-form PGPPATH in host form, umask 077 and default signal handlers; meanwhile this process
// ignores SIGINT and SIGQUIT and hands the terminal over (SetChildTerminalHooks).
// Returns 0 when the child started, else a DOS error number (2 not found, also for an empty
// command line; 5 access denied; 8 no memory; 11 not an executable). `*exitStatus` gets the
// exit code in the low byte; a child ended by a signal gives the signal number in the low byte
// and 1 (SIGINT) or 2 (any other) in the high byte. A redirection that cannot be opened gives
// result 0 and exit status 1.
int RunChild(std::string_view commandLine, bool throughInterpreter, const char* envBlock,
             size_t envSize, int* exitStatus);

// What hands the terminal to a child and takes it back afterwards (the toolkit registers it).
void SetChildTerminalHooks(void (*release)(), void (*reclaim)());

}  // namespace platform

#endif  // PLATFORM_CHILD_H_
