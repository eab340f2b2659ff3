#ifndef COMMON_RUN_PROGRAM_H_
#define COMMON_RUN_PROGRAM_H_

#include <string_view>

#include "common/settings.h"

namespace common {

// Starts a child with a copy of the program's current environment block and waits for it.
// Returns 0 when the child started and ended, else the DOS error of the start. Callers pass
// the line uncut: one longer than 255 characters would have to be cut, and a cut command line
// is never run (87, invalid parameter).
int RunProgram(std::string_view commandLine, bool throughInterpreter,
               std::string_view swapFilePath);

// The exit status of the child that ended last.
int ChildExitStatus();

// Kelvo's encryption run: the template chosen by the markers, "%a" filled with "0x" and the
// key id, DEBUG's message 35 and pause. Ends the program (message 7) when PGP cannot be
// started; shows message 8 for a non-zero status. Returns whether the status was 0.
bool RunEncryption(const KelvoSettings& settings, std::string_view keyId, bool encryptMarker,
                   bool signMarker);

}  // namespace common

#endif  // COMMON_RUN_PROGRAM_H_
