/*
 * Starts child programs and reports how they ended. RunEncryption builds a PGP command line from
 * the settings and gives it to RunAndReport, which shows the messages around RunProgram, which in
 * turn picks the environment and starts the child. A start error and an exit status travel
 * separately in ProgramResult: the first may end the program through FatalExit, the second only
 * brings a message and is returned.
 */
#include "common/run_program.h"

#include <string>

#include "common/env.h"
#include "common/env_block.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/text_limits.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace common {
namespace {

constexpr int kDebugPauseMilliseconds = 2000;

// With neither marker set the choice also falls through to encryptTemplate; only a lone signMarker
// gives signTemplate.
const std::string& EncryptionTemplate(const KelvoSettings& settings, bool encryptMarker,
                                      bool signMarker) {
  if (signMarker && !encryptMarker) return settings.signTemplate;
  if (signMarker && encryptMarker) return settings.signEncryptTemplate;
  return settings.encryptTemplate;
}

}  // namespace

ProgramResult RunProgram(Run& run, std::string_view commandLine, bool throughInterpreter,
                         bool pgpRun) {
  // A command cut short could turn an encryption into a plain copy: it is never run.
  if (commandLine.size() > kMaxText) return ProgramResult(platform::kInvalidParameter, 0);
  int exitStatus = 0;
  EnvBlock block = run.CurrentEnvironment();
  // An empty block holds no pass phrase to strip, so it is passed on as it is, like the block of a
  // PGP run.
  if (pgpRun || block.empty()) {
    int result = platform::RunChild(commandLine, throughInterpreter, block.location, block.size,
                                    run.childTerminal(), &exitStatus);
    return ProgramResult(result, exitStatus);
  }
  // Any other child gets a copy of the block without the pass phrase.
  EnvBlock copy = AllocateEnvironment(run.env(), block.size);
  // Without a copy the child is not started at all, rather than started with the pass phrase in
  // its block.
  if (copy.empty()) return ProgramResult(platform::kNotEnoughMemory, 0);
  CopyEnvironment(block, copy);
  SetEnvironmentString(copy, "PGPPASS", "");
  int result = platform::RunChild(commandLine, throughInterpreter, copy.location, copy.size,
                                  run.childTerminal(), &exitStatus);
  // RunChild has already delivered the exit status, so the child no longer needs the copy.
  ReleaseEnvironment(&copy);
  return ProgramResult(result, exitStatus);
}

int RunAndReport(Run& run, const ChildRun& child) {
  if (child.debug) {
    ShowMessage(run, {KelvoMessage::kPgpCommandLine, DravoMessage::kPgpCommandLine},
                MessageKind::kInformation, {child.commandLine});
  }
  const ProgramResult ran =
      RunProgram(run, child.commandLine, child.throughInterpreter, child.pgpRun);
  // Comes before the error or exit code message, and also when the child could not be started.
  if (child.debug) platform::DelayMilliseconds(kDebugPauseMilliseconds);
  if (ran.result() != 0) {
    ShowMessage(run, {KelvoMessage::kCallError, DravoMessage::kCallError}, MessageKind::kError,
                {ran.result(), child.program});
    // Only 87 can return to the caller, and only with tooLongEndsRun off; other start errors go on
    // to FatalExit. As 87 is not 0, RunEncryption takes it for a failed run.
    if (ran.result() == platform::kInvalidParameter && !child.tooLongEndsRun) {
      return ran.result();
    }
    FatalExit(run);
  }
  const int status = ran.ChildExitStatus();
  if (status != 0) {
    ShowMessage(run, {KelvoMessage::kExitCode, DravoMessage::kExitCode}, child.badStatusKind,
                {child.program, status});
  }
  return status;
}

bool RunEncryption(Run& run, const KelvoSettings& settings, std::string_view keyId,
                   bool encryptMarker, bool signMarker) {
  // Built uncut, so that a line too long to run is refused rather than run shortened.
  ChildRun child;
  // The program and the key id each one word, however the template quotes them.
  child.commandLine =
      FillPathPlaceholder(CommandLineWord(settings.pgpProgram) +
                              EncryptionTemplate(settings, encryptMarker, signMarker),
                          "%a", "0x" + std::string(keyId));
  child.program = settings.pgpProgram;
  child.pgpRun = true;
  child.debug = settings.debug;
  child.tooLongEndsRun = false;
  return RunAndReport(run, child) == 0;
}

}  // namespace common
