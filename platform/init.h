#ifndef PLATFORM_INIT_H_
#define PLATFORM_INIT_H_

namespace platform {

// Start-up of the layer, first thing in main: keeps argv for ProgramPath, CommandTail and
// WipeCommandTailFrom (argv must outlive the run, as main's does), builds the environment
// block from the host environment, and arms the faults named by DOS_FAULTS.
void InitPlatform(int argc, char** argv);

// For as long as the process lives, no core dump is written of it and no other process of the
// user may attach to it or read its memory: called once it holds a pass phrase.
void KeepMemoryPrivate();

// Registers what restores the user's terminal; the strict I/O check and fatal signals call it
// before the process ends. The layer itself knows no terminal.
void SetTerminalRestorer(void (*restore)());

// Calls the registered terminal restorer, if any (idempotent restorers are expected).
void RestoreTerminal();

// Registers what the strict I/O check calls, with `context`, before it ends the process: the
// program's clean-up of what a run that ends on a failure must not leave behind. Null removes
// it. The layer knows nothing of what is cleaned up.
void SetExitCleanup(void (*cleanup)(void* context), void* context);

// Calls the registered clean-up, if any, and removes it, so that it runs at most once.
void RunExitCleanup();

}  // namespace platform

#endif  // PLATFORM_INIT_H_
