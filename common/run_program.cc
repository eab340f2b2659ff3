#include "common/run_program.h"

#include <string>

#include "common/env_block.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/text_limits.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace common {
namespace {

int lastExitStatus = 0;

constexpr int kDebugPauseMilliseconds = 2000;

const std::string& EncryptionTemplate(const KelvoSettings& settings, bool encryptMarker,
                                      bool signMarker) {
  if (signMarker && !encryptMarker) return settings.signTemplate;
  if (signMarker && encryptMarker) return settings.signEncryptTemplate;
  return settings.encryptTemplate;
}

}  // namespace

int RunProgram(std::string_view commandLine, bool throughInterpreter, bool pgpRun) {
  lastExitStatus = 0;
  // A command cut short could turn an encryption into a plain copy: it is never run.
  if (commandLine.size() > kMaxText) return platform::kInvalidParameter;
  EnvBlock block = CurrentEnvironment();
  if (pgpRun || block.empty()) {
    return platform::RunChild(commandLine, throughInterpreter, block.location, block.size,
                              &lastExitStatus);
  }
  // Any other child gets a copy of the block without the pass phrase.
  EnvBlock copy = AllocateEnvironment(block.size);
  if (copy.empty()) return platform::kNotEnoughMemory;
  CopyEnvironment(block, copy);
  SetEnvironmentString(copy, "PGPPASS", "");
  int result = platform::RunChild(commandLine, throughInterpreter, copy.location, copy.size,
                                  &lastExitStatus);
  ReleaseEnvironment(&copy);
  return result;
}

int ChildExitStatus() { return lastExitStatus; }

int RunAndReport(const ChildRun& run) {
  if (run.debug) {
    ShowMessage({KelvoMessage::kPgpCommandLine, DravoMessage::kPgpCommandLine},
                MessageKind::kInformation, {run.commandLine});
  }
  int result = RunProgram(run.commandLine, run.throughInterpreter, run.pgpRun);
  if (run.debug) platform::DelayMilliseconds(kDebugPauseMilliseconds);
  if (result != 0) {
    ShowMessage({KelvoMessage::kCallError, DravoMessage::kCallError}, MessageKind::kError,
                {result, run.program});
    if (result == platform::kInvalidParameter && !run.tooLongEndsRun) return result;
    FatalExit();
  }
  int status = ChildExitStatus();
  if (status != 0) {
    ShowMessage({KelvoMessage::kExitCode, DravoMessage::kExitCode}, run.badStatusKind,
                {run.program, status});
  }
  return status;
}

bool RunEncryption(const KelvoSettings& settings, std::string_view keyId, bool encryptMarker,
                   bool signMarker) {
  // Built uncut, so that a line too long to run is refused rather than run shortened.
  ChildRun run;
  // The program and the key id each one word, however the template quotes them.
  run.commandLine = FillPathPlaceholder(CommandLineWord(settings.pgpProgram) +
                                            EncryptionTemplate(settings, encryptMarker, signMarker),
                                        "%a", "0x" + std::string(keyId));
  run.program = settings.pgpProgram;
  run.pgpRun = true;
  run.debug = settings.debug;
  run.tooLongEndsRun = false;
  return RunAndReport(run) == 0;
}

}  // namespace common
