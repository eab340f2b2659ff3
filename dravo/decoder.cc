#include "dravo/decoder.h"

#include <string>

#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run_program.h"
#include "dravo/incoming_append.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace dravo {

void RunDecryption(const common::DravoSettings& settings) {
  common::ChildRun run;
  run.commandLine = common::CommandLineWord(settings.pgpProgram) + " " + settings.decodeTemplate;
  run.program = settings.pgpProgram;
  run.pgpRun = true;
  run.debug = settings.debug;
  common::RunAndReport(run);
}

void RunViewer(const common::DravoSettings& settings) {
  common::ChildRun run;
  run.commandLine = common::CommandLineWord(settings.viewerProgram) + " " +
                    common::CommandLineWord(settings.decryptedFilePath);
  run.program = settings.viewerProgram;
  run.badStatusKind = common::MessageKind::kError;
  common::RunAndReport(run);
}

void DecodeMessageFile(const common::DravoSettings& settings) {
  if (!platform::FileExists(settings.encryptedFilePath)) {
    common::ShowMessage(common::DravoMessage::kMessageFileNotFound, common::MessageKind::kWarning,
                        {settings.encryptedFilePath});
    return;
  }
  // The only MAIL.TXT ever shown or appended is the one PGP writes now: a file left from an
  // earlier run, or put there by someone sharing the directory, goes first. One that cannot go
  // would be taken for PGP's output, so nothing runs.
  int removed = platform::DeleteFile(settings.decryptedFilePath);
  if (removed != platform::kOk && removed != platform::kFileNotFound) {
    common::ShowMessage(common::DravoMessage::kWorkDirectoryInvalid, common::MessageKind::kError,
                        {settings.workDirectory});
    common::FatalExit();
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
