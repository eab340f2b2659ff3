#include "dravo/incoming_append.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/records.h"
#include "common/text_limits.h"
#include "common/work_files.h"
#include "platform/text_file.h"

namespace dravo {
namespace {

constexpr int kSavedHeaderLines = 3;

void ShowPathError(common::Run& run, common::DravoMessage message, const std::string& path) {
  common::ShowMessage(run, message, common::MessageKind::kError, {path});
}

// The saved header lines: the non-empty ones among the first three of MAIL.PGP. `*status`
// gets the result of the last read.
std::vector<std::string> ReadHeaderLines(platform::TextFile* encrypted, int* status) {
  std::vector<std::string> saved;
  for (int i = 0; i < kSavedHeaderLines; ++i) {
    std::string line;
    *status = encrypted->ReadLine(&line);
    if (*status != 0) break;
    if (!line.empty()) saved.push_back(line);
  }
  return saved;
}

// Copies the block into TARMAIL.MSG, each step setting the shared status, and stops at the
// first failure. `status` comes in holding the result of reading the header lines, so a read
// error with nothing saved is what gets reported.
int CopyBlock(const std::vector<std::string>& saved, platform::TextFile* decrypted,
              platform::TextFile* incoming, int status) {
  for (const std::string& line : saved) {
    status = incoming->WriteLine(line);
    if (status != 0) return status;
  }
  if (status != 0) return status;
  // Tarno separates the header lines from the text with an empty line.
  status = incoming->WriteLine("");
  while (status == 0) {
    bool end = false;
    status = decrypted->AtEof(&end);
    if (status != 0 || end) break;
    std::string line;
    status = decrypted->ReadLine(&line);
    if (status == 0) status = incoming->WriteLine(line);
  }
  return status;
}

}  // namespace

void ReportAppendError(common::Run& run, const common::DravoSettings& settings, int code) {
  common::ShowMessage(run, common::DravoMessage::kWriteError, common::MessageKind::kError,
                      {static_cast<int16_t>(code), settings.decryptedFilePath});
}

void AppendToIncomingMail(common::Run& run, const common::DravoSettings& settings) {
  common::HostRecord host;
  switch (common::FindActiveHost(settings.hostFilePath, &host)) {
    case common::ActiveHostResult::kFound:
      break;
    case common::ActiveHostResult::kOpenFailed:
      ShowPathError(run, common::DravoMessage::kHostFileNotAccessible, settings.hostFilePath);
      common::FatalExit(run);
    case common::ActiveHostResult::kNoActiveHost:
      // Nothing can be appended, and the work files go next: the user must hear of it.
      ShowPathError(run, common::DravoMessage::kHostFileNotAccessible, settings.hostFilePath);
      return;
  }

  common::DosPath incomingPath = common::MailFilePath(common::HostDirectory(host), ".MSG");
  platform::TextFile incoming;
  // Opening cuts the file at an end-of-text mark, so a cut path, which names another file,
  // is never opened.
  if (incomingPath.cut || incoming.OpenAppend(incomingPath.text) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAppend, incomingPath.text);
    return;
  }

  common::WorkFiles& files = run.files();
  if (files.encryptedFile.OpenRead(settings.encryptedFilePath) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAccessTemporary, settings.encryptedFilePath);
    incoming.Close();
    return;
  }
  int status = 0;
  std::vector<std::string> saved = ReadHeaderLines(&files.encryptedFile, &status);
  files.encryptedFile.Close();

  // PGP programs on POSIX may end lines with LF alone, and a decoded line may be longer than
  // a line of Tarno's file: it goes in as several, nothing of it lost.
  files.decryptedFile.SetLineRules({.lineFeedEnds = true, .splitLongLines = true});
  if (files.decryptedFile.OpenRead(settings.decryptedFilePath) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAccessDecrypted, settings.decryptedFilePath);
    incoming.Close();
    return;
  }
  status = CopyBlock(saved, &files.decryptedFile, &incoming, status);
  // Only a block that is whole on the disk stays; half a message would read as a whole one.
  if (status == 0) status = incoming.Sync();
  if (status != 0) {
    incoming.DiscardAppended();
    ReportAppendError(run, settings, status);
  }

  files.decryptedFile.Close();
  int closed = incoming.Close();
  if (closed != 0) ReportAppendError(run, settings, closed);
}

}  // namespace dravo
