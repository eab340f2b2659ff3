#ifndef KELVO_MAIL_RUN_H_
#define KELVO_MAIL_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/text_limits.h"
#include "kelvo/key_list.h"
#include "kelvo/mail_format.h"
#include "kelvo/message_body.h"

namespace common {
struct WorkFiles;
}
namespace platform {
class TextFile;
}

namespace kelvo {

inline constexpr size_t kMaxAddressLines = 30;

// The address lines kept apart from a message's body, in order, at most kMaxAddressLines.
// An empty line takes a place but is written as nothing.
struct AddressLines {
  std::vector<std::string> lines;
};

// Which outbox file is open and in which layout copies go to it.
enum class OutboxMode { kNone = 0, kMailCopies = 1, kForumCopies = 2 };

// The files of the outgoing file in hand, held for FinishMailFile.
struct MailFilePaths {
  common::DosPath rep;   // the outgoing file
  common::DosPath work;  // its ".R$P" work file
  common::DosPath bak;   // its ".BAK" backup
};

// What the passes of one run share. Made by PrepareMainMailFile; lives for the run. The
// settings and the work files must outlive it.
struct MailRun {
  const common::KelvoSettings* settings = nullptr;
  // The open files of the pass in hand: the outgoing file (mailInput), its work file
  // (mailOutput), the outbox, MAIL.IN (bodyFile) and MAIL.PGP (pgpOutput).
  common::WorkFiles* workFiles = nullptr;
  KeyList keys;                // the run's key list, never changed once loaded
  std::string senderIdentity;  // for forum outbox copies
  common::DosPath hostDirectory;
  common::DosPath forumDatabasePath;
  MailFilePaths files;  // of the file in hand
  OutboxMode outboxMode = OutboxMode::kNone;
  common::DosPath outboxPath;
  bool mainPassRuns = false;  // TARMAIL.REP is open and its work file created
  bool forumPassOn = false;
};

// The state of one pass over one mail file, reset at its start.
struct MessageState {
  bool inMessage = false;
  bool isUpload = false;
  bool hasUnf = false;
  std::string headerLine;
  HeaderFields fields;
  uint64_t lineNumber = 0;  // lines read since the header line; the first body line is 1
  AddressLines addressLines;
  bool addressLinesOpen = false;
  // More address lines came than AddressLines hold: the rest went to `body` as its address
  // block, and the message is written back as it came, never encrypted.
  bool addressOverflow = false;
  bool encryptMarker = false;
  bool signMarker = false;
  bool fileChanged = false;  // a message of this file was replaced (set by EncryptMarkedMessage)
  bool forumFile = false;
  MessageBody body;
  MailRun* run = nullptr;  // the run's settings, files and outbox; outlives the state
};

// Opens the outbox file at `path` into `outbox`: an existing file for appending (cut at a
// 0x1A in its last 128 bytes), else a new one readable by the user alone, since it receives
// the plain text of what was encrypted. False after message 32 (not fatal) when it cannot be
// opened or made; a cut path is never opened.
bool OpenOutboxFile(const common::DosPath& path, platform::TextFile* outbox);

// Opens the outgoing file `run->files.rep` into run->workFiles->mailInput; false when it
// cannot be opened (a cut path never is).
bool OpenOutgoingFile(MailRun* run);
// Creates its work file `run->files.work` anew, never through a link, with the outgoing file's
// permissions. Message 17 and the end of the run when it cannot be made (or its path was cut).
void CreateWorkFile(MailRun* run);

// Prepares the run and its main mail file: the active host (ends the run when there is none),
// the key list, the host's paths, the outbox file when asked for (message 32 when it cannot be
// opened), TARMAIL.REP opened for reading (message 16, and then no main pass) and TARMAIL.R$P
// created with its permissions (message 17 and the end of the run), and FORUMS.DB checked when
// the forum pass is on (message 30, and then no forum pass). The files are opened in
// `workFiles`; `settings` and `workFiles` must outlive the result.
MailRun PrepareMainMailFile(const common::KelvoSettings& settings, common::WorkFiles* workFiles);

}  // namespace kelvo

#endif  // KELVO_MAIL_RUN_H_
