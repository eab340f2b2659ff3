#include "dravo/decoder.h"

#include <string>

#include "common/messages.h"
#include "common/run_program.h"
#include "dravo/incoming_append.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace dravo {
namespace {

constexpr int kDebugPauseMilliseconds = 2000;

// Runs `commandLine` directly, pausing afterwards when asked to. A child that cannot be
// started ends the program; otherwise returns its exit status.
int RunOrExit(const common::DravoSettings& settings, const std::string& commandLine,
              const std::string& program, bool pauseAfter) {
  int result = common::RunProgram(commandLine, false, settings.swapFilePath);
  if (pauseAfter) platform::DelayMilliseconds(kDebugPauseMilliseconds);
  if (result != 0) {
    common::SetMessageNumber(1, result);
    common::SetMessageText(2, program);
    common::ShowMessage(10, common::MessageKind::kError);
    common::FatalExit();
  }
  return common::ChildExitStatus();
}

void ReportExitStatus(const std::string& program, int status, common::MessageKind kind) {
  if (status == 0) return;
  common::SetMessageText(1, program);
  common::SetMessageNumber(2, status);
  common::ShowMessage(11, kind);
}

}  // namespace

void RunDecryption(const common::DravoSettings& settings) {
  std::string commandLine = settings.pgpProgram + " " + settings.decodeTemplate;
  if (settings.debug) {
    common::SetMessageText(1, commandLine);
    common::ShowMessage(19, common::MessageKind::kInformation);
  }
  int status = RunOrExit(settings, commandLine, settings.pgpProgram, settings.debug);
  ReportExitStatus(settings.pgpProgram, status, common::MessageKind::kWarning);
}

void RunViewer(const common::DravoSettings& settings) {
  std::string commandLine = settings.viewerProgram + " " + settings.decryptedFilePath;
  int status = RunOrExit(settings, commandLine, settings.viewerProgram, false);
  ReportExitStatus(settings.viewerProgram, status, common::MessageKind::kError);
}

void DecodeMessageFile(const common::DravoSettings& settings) {
  if (!platform::FileExists(settings.encryptedFilePath)) {
    common::SetMessageText(1, settings.encryptedFilePath);
    common::ShowMessage(12, common::MessageKind::kWarning);
    return;
  }
  RunDecryption(settings);
  // Without MAIL.TXT there is nothing to show, and MAIL.PGP stays for another try.
  if (!platform::FileExists(settings.decryptedFilePath)) return;
  if (settings.appendMode) {
    AppendToIncomingMail(settings);
  } else {
    RunViewer(settings);
  }
  // A deletion that fails is not reported: the files lie in the user's work directory.
  platform::DeleteFile(settings.encryptedFilePath);
  platform::DeleteFile(settings.decryptedFilePath);
}

}  // namespace dravo
