#include "common/run_program.h"

#include <string>

#include "common/env_block.h"
#include "common/messages.h"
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

// No swap file is ever made: a child on POSIX needs no room of ours.
int RunProgram(std::string_view commandLine, bool throughInterpreter,
               std::string_view /*swapFilePath*/) {
  lastExitStatus = 0;
  // A command cut short could turn an encryption into a plain copy: it is never run.
  if (commandLine.size() > kMaxText) return platform::kInvalidParameter;
  EnvBlock block = CurrentEnvironment();
  return platform::RunChild(commandLine, throughInterpreter, block.location, block.size,
                            &lastExitStatus);
}

int ChildExitStatus() { return lastExitStatus; }

bool RunEncryption(const KelvoSettings& settings, std::string_view keyId, bool encryptMarker,
                   bool signMarker) {
  // Built uncut, so that a line too long to run is refused rather than run shortened.
  std::string commandLine =
      settings.pgpProgram + EncryptionTemplate(settings, encryptMarker, signMarker);
  size_t key = commandLine.find("%a");
  if (key != std::string::npos) commandLine.replace(key, 2, "0x" + std::string(keyId));

  if (settings.debug) {
    SetMessageText(1, commandLine);
    ShowMessage(35, MessageKind::kInformation);
  }
  int result = RunProgram(commandLine, false, settings.swapFilePath);
  if (settings.debug) platform::DelayMilliseconds(kDebugPauseMilliseconds);
  if (result != 0) {
    SetMessageNumber(1, result);
    SetMessageText(2, settings.pgpProgram);
    ShowMessage(7, MessageKind::kError);
    FatalExit();
  }
  int status = ChildExitStatus();
  if (status != 0) {
    SetMessageText(1, settings.pgpProgram);
    SetMessageNumber(2, status);
    ShowMessage(8, MessageKind::kWarning);
  }
  return status == 0;
}

}  // namespace common
