#ifndef COMMON_RUN_PROGRAM_H_
#define COMMON_RUN_PROGRAM_H_

#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/settings.h"

namespace common {

// Starts a child with a copy of the program's current environment block and waits for it.
// Returns 0 when the child started and ended, else the DOS error of the start. Callers pass
// the line uncut: one longer than 255 characters would have to be cut, and a cut command line
// is never run (87, invalid parameter). Only a PGP run (`pgpRun`) gets PGPPASS: any other
// child gets the block without it, so a viewer never holds the pass phrase.
int RunProgram(std::string_view commandLine, bool throughInterpreter, bool pgpRun);

// The exit status of the child that ended last.
int ChildExitStatus();

// One run of a child as both programs make it, with its report.
struct ChildRun {
  std::string commandLine;  // uncut
  bool throughInterpreter = false;
  std::string program;  // as the messages name it
  // PGP's runs alone get the pass phrase (PGPPASS) in their environment.
  bool pgpRun = false;
  // DEBUG: the command line is shown first ("Command line to PGP"), and the program pauses
  // after the run so that what the child wrote can be read.
  bool debug = false;
  MessageKind badStatusKind = MessageKind::kWarning;
  // A command line too long to run uncut (87) ends the program like any other start failure;
  // without this the run is only reported and the caller goes on as after a failed run.
  bool tooLongEndsRun = true;
};

// Runs `run`. A child that cannot be started is "Error %d while calling" and ends the program
// through FatalExit (a line too long to run, see `tooLongEndsRun`); a non-zero exit status is
// "returned exit code" of `run.badStatusKind`. Returns the exit status, or 87 for a line that
// was too long and not run.
int RunAndReport(const ChildRun& run);

// Kelvo's encryption run: the template chosen by the markers, "%a" filled with "0x" and the
// key id, DEBUG's message 35 and pause. Ends the program (message 7) when PGP cannot be
// started; shows message 8 for a non-zero status, and message 7 with 87 for a command line
// too long to run uncut (then the message stays plain, and the run goes on). Returns whether
// PGP ran and its status was 0.
bool RunEncryption(const KelvoSettings& settings, std::string_view keyId, bool encryptMarker,
                   bool signMarker);

}  // namespace common

#endif  // COMMON_RUN_PROGRAM_H_
