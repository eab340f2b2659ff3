#include "dravo/decoder.h"

#include <string>

#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run_program.h"
#include "dravo/incoming_append.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace dravo {

void RunDecryption(common::Run& run, const common::DravoSettings& settings) {
  common::ChildRun decryption;
  decryption.commandLine =
      common::CommandLineWord(settings.pgpProgram) + " " + settings.decodeTemplate;
  decryption.program = settings.pgpProgram;
  decryption.pgpRun = true;
  decryption.debug = settings.debug;
  common::RunAndReport(run, decryption);
}

void RunViewer(common::Run& run, const common::DravoSettings& settings) {
  common::ChildRun viewer;
  viewer.commandLine = common::CommandLineWord(settings.viewerProgram) + " " +
                       common::CommandLineWord(settings.decryptedFilePath);
  viewer.program = settings.viewerProgram;
  viewer.badStatusKind = common::MessageKind::kError;
  common::RunAndReport(run, viewer);
}

namespace {

// Whether the work file at `path` is a regular file of the user's own, opened to be sure of it
// (without following a link); when it is not, `message` reports it with the path.
bool IsOwnWorkFile(common::Run& run, platform::TextFile& file, const std::string& path,
                   common::DravoMessage message) {
  const bool own = file.OpenRead(path, platform::ReadCheck::kOwnRegularFile) == 0;
  if (own) {
    file.Close();
  } else {
    common::ShowMessage(run, message, common::MessageKind::kError, {path});
  }
  return own;
}

}  // namespace

void DecodeMessageFile(common::Run& run, const common::DravoSettings& settings) {
  if (!platform::FileExists(settings.encryptedFilePath)) {
    common::ShowMessage(run, common::DravoMessage::kMessageFileNotFound,
                        common::MessageKind::kWarning, {settings.encryptedFilePath});
    return;
  }
  // In a shared work directory anyone may have put a MAIL.PGP there; decoding it would pass
  // off their text as a message to the user. It stays where it is.
  common::WorkFiles& files = run.files();
  if (!IsOwnWorkFile(run, files.encryptedFile, settings.encryptedFilePath,
                     common::DravoMessage::kCannotAccessTemporary)) {
    return;
  }
  // The only MAIL.TXT ever shown or appended is the one PGP writes now: a file left from an
  // earlier run, or put there by someone sharing the directory, goes first. One that cannot go
  // would be taken for PGP's output, so nothing runs.
  int removed = platform::DeleteFile(settings.decryptedFilePath);
  if (removed != platform::kOk && removed != platform::kFileNotFound) {
    common::FatalError(run, common::DravoMessage::kWorkDirectoryInvalid, {settings.workDirectory});
  }
  RunDecryption(run, settings);
  // Without MAIL.TXT there is nothing to show, and MAIL.PGP stays for another try.
  if (!platform::FileExists(settings.decryptedFilePath)) return;
  // Someone sharing the directory can still make a MAIL.TXT while PGP runs, and PGP then
  // fails to put its own in place: only one of the user's is PGP's. Another's is left alone,
  // and so is MAIL.PGP, which was not delivered.
  if (!IsOwnWorkFile(run, files.decryptedFile, settings.decryptedFilePath,
                     common::DravoMessage::kCannotAccessDecrypted)) {
    return;
  }
  run.MadeFile(settings.decryptedFilePath);
  bool delivered = true;
  if (settings.appendMode) {
    delivered = AppendToIncomingMail(run, settings);
  } else {
    RunViewer(run, settings);
  }
  // A deletion that fails is not reported: the files lie in the user's work directory. After
  // a failed append MAIL.PGP, the only copy of the message, stays for the next run; the plain
  // text goes in any case.
  if (delivered) platform::DeleteFile(settings.encryptedFilePath);
  platform::DeleteFile(settings.decryptedFilePath);
  run.LeftFile(settings.decryptedFilePath);
}

}  // namespace dravo
