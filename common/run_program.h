#ifndef COMMON_RUN_PROGRAM_H_
#define COMMON_RUN_PROGRAM_H_

#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/run.h"
#include "common/settings.h"

namespace common {

// How a child's run ended.
class ProgramResult {
 public:
  ProgramResult(int result, int exitStatus) : result_(result), exitStatus_(exitStatus) {}
  // 0 when the child started and ended, else the DOS error of the start.
  int result() const { return result_; }
  // The child's exit status; 0 when it did not start.
  int ChildExitStatus() const { return exitStatus_; }

 private:
  int result_;
  int exitStatus_;
};

// Starts a child with a copy of the run's current environment block (run.CurrentEnvironment)
// and waits for it. Callers pass the line uncut: one longer than 255 characters would have to
// be cut, and a cut command line is never run (87, invalid parameter). Only a PGP run
// (`pgpRun`) gets PGPPASS: any other child gets the block without it, so a viewer never holds
// the pass phrase.
ProgramResult RunProgram(Run& run, std::string_view commandLine, bool throughInterpreter,
                         bool pgpRun);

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

// Runs `child`. A child that cannot be started is "Error %d while calling" and ends the run
// through FatalExit (a line too long to run, see `tooLongEndsRun`); a non-zero exit status is
// "returned exit code" of `child.badStatusKind`. Returns the exit status, or 87 for a line
// that was too long and not run.
int RunAndReport(Run& run, const ChildRun& child);

// Kelvo's encryption run: the template chosen by the markers, "%a" filled with "0x" and the
// key id, DEBUG's message 35 and pause. Ends the program (message 7) when PGP cannot be
// started; shows message 8 for a non-zero status, and message 7 with 87 for a command line
// too long to run uncut (then the message stays plain, and the run goes on). Returns whether
// PGP ran and its status was 0.
bool RunEncryption(Run& run, const KelvoSettings& settings, std::string_view keyId,
                   bool encryptMarker, bool signMarker);

}  // namespace common

#endif  // COMMON_RUN_PROGRAM_H_
