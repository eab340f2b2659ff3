#include "dravo/incoming_append.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "common/records.h"
#include "common/text_limits.h"
#include "common/work_files.h"
#include "platform/text_file.h"

namespace dravo {
namespace {

constexpr int kSavedHeaderLines = 3;
constexpr char kEndOfText = 0x1A;

// Writes `line` with any 0x1A left out: in TARMAIL.MSG it would end the text for Tarno, and
// the next append's opening would cut the file there. A line of nothing but 0x1A is an end
// mark (DOS programs end a text with one), not an empty line of the text: nothing is written.
int WriteTextLine(platform::TextFile* incoming, std::string_view line) {
  if (line.find(kEndOfText) == std::string_view::npos) return incoming->WriteLine(line);
  std::string kept(line);
  std::erase(kept, kEndOfText);
  return kept.empty() ? 0 : incoming->WriteLine(kept);
}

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
    if (status == 0) status = WriteTextLine(incoming, line);
  }
  return status;
}

}  // namespace

void ReportAppendError(common::Run& run, const common::DravoSettings& settings, int code) {
  common::ShowMessage(run, common::DravoMessage::kWriteError, common::MessageKind::kError,
                      {static_cast<int16_t>(code), settings.decryptedFilePath});
}

bool AppendToIncomingMail(common::Run& run, const common::DravoSettings& settings) {
  common::HostRecord host;
  switch (common::FindActiveHost(settings.hostFilePath, &host)) {
    case common::ActiveHostResult::kFound:
      break;
    case common::ActiveHostResult::kOpenFailed:
      ShowPathError(run, common::DravoMessage::kHostFileNotAccessible, settings.hostFilePath);
      common::FatalExit(run);
    case common::ActiveHostResult::kNoActiveHost:
      // Nothing can be appended: the user must hear of it.
      ShowPathError(run, common::DravoMessage::kHostFileNotAccessible, settings.hostFilePath);
      return false;
  }

  common::DosPath incomingPath = common::MailFilePath(common::HostDirectory(host), ".MSG");
  platform::TextFile incoming;
  // Opening cuts the file at an end-of-text mark, so a cut path, which names another file,
  // is never opened.
  if (incomingPath.cut || incoming.OpenAppend(incomingPath.text) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAppend, incomingPath.text);
    return false;
  }

  common::WorkFiles& files = run.files();
  // Work files lie in a directory others may share: only the user's own are read.
  if (files.encryptedFile.OpenRead(settings.encryptedFilePath,
                                   platform::ReadCheck::kOwnRegularFile) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAccessTemporary, settings.encryptedFilePath);
    incoming.Close();
    return false;
  }
  int status = 0;
  std::vector<std::string> saved = ReadHeaderLines(&files.encryptedFile, &status);
  files.encryptedFile.Close();

  // PGP programs on POSIX may end lines with LF alone, and a decoded line may be longer than
  // a line of Tarno's file: it goes in as several, nothing of it lost. A 0x1A ends their
  // text only when nothing but end marks and line ends follows it: what follows a stray one is
  // appended too.
  files.decryptedFile.SetLineRules(
      {.lineFeedEnds = true, .splitLongLines = true, .strayEofIsText = true});
  if (files.decryptedFile.OpenRead(settings.decryptedFilePath,
                                   platform::ReadCheck::kOwnRegularFile) != 0) {
    ShowPathError(run, common::DravoMessage::kCannotAccessDecrypted, settings.decryptedFilePath);
    incoming.Close();
    return false;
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
  // After any report the user cannot tell that the block is whole: the next run delivers it
  // again rather than never.
  return status == 0 && closed == 0;
}

}  // namespace dravo
