#ifndef KELVO_MAIL_RUN_H_
#define KELVO_MAIL_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/run.h"
#include "common/settings.h"
#include "common/text_limits.h"
#include "kelvo/key_list.h"
#include "kelvo/mail_format.h"
#include "kelvo/message_body.h"
#include "platform/file_ops.h"
#include "kelvo/run_summary.h"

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

// What lives for the whole run and is shared by the passes over its files. Made by
// PrepareMainMailFile; the passes only read it. The settings and the program's run must
// outlive it.
struct MailRun {
  const common::KelvoSettings* settings = nullptr;
  // The program's run: its console, and its work files, which hold the run's open files:
  // MAIL.IN (bodyFile) and MAIL.PGP (pgpOutput), and those that each MailFile points to while
  // it is in hand.
  common::Run* program = nullptr;
  common::WorkFiles& workFiles() const { return program->files(); }
  KeyList keys;                // the run's key list, never changed once loaded
  std::string senderIdentity;  // for forum outbox copies
  common::DosPath hostDirectory;
  common::DosPath forumDatabasePath;
  bool mainPassRuns = false;  // TARMAIL.REP is open and its work file created
  bool forumPassOn = false;
};

// The outgoing file in hand and what belongs to it alone: its paths, its open files and the
// outbox its copies go to, which is decided anew for each file and closed at the end of its
// pass. The files pointed to must outlive it.
struct MailFile {
  MailFilePaths paths;
  platform::TextFile* input = nullptr;   // the outgoing file, read by the pass
  // The outgoing file as it was when opened, which FinishMailFile finds again under its name
  // before replacing it.
  platform::FileIdentity inputIdentity;
  platform::TextFile* output = nullptr;  // its work file
  platform::TextFile* outbox = nullptr;  // open while outboxMode is not none
  OutboxMode outboxMode = OutboxMode::kNone;
  common::DosPath outboxPath;
  // What the last pass over it did with its marked messages; none when it was left as another
  // program put it.
  MarkedCounts counts;
};

// The file at `paths`, whose pass uses those of `workFiles` that serve one file at a time (the
// outgoing file, its work file, the outbox). Opens nothing.
MailFile MakeMailFile(const MailFilePaths& paths, common::WorkFiles* workFiles);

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
  const MailRun* run = nullptr;  // the run's settings, key list and MAIL.IN; outlive the state
  MailFile* file = nullptr;      // the file of the pass, its work file and outbox
};

// Shows `message` about the message in hand, with its To and Subject fields.
void ShowAboutMessage(common::KelvoMessage message, common::MessageKind kind,
                      const MessageState& state);

// Opens the outbox file at `path` for `file`'s copies in `mode`: an existing file for
// appending (cut at a 0x1A in its last 128 bytes), else a new one readable by the user alone,
// since it receives the plain text of what was encrypted. Sets `file->outboxPath`, and
// `file->outboxMode` to `mode` when it opened; message 32 (not fatal) on the console of
// `program` when it cannot be opened or made, and the mode stays none. A cut path is never
// opened.
void OpenOutbox(common::Run& program, const common::DosPath& path, OutboxMode mode, MailFile* file);

// Opens the outgoing file `file->paths.rep` into file->input, read by kTarnoLineRules, and notes
// the identity of what it opened; false when it cannot be opened (a cut path never is).
bool OpenOutgoingFile(MailFile* file);
// Creates its work file `file->paths.work` anew into file->output, never through a link, with
// the outgoing file's permissions. Message 17 and the end of `program` when it cannot be made
// (or its path was cut).
void CreateWorkFile(common::Run& program, MailFile* file);

// Prepares the run and its main mail file: the active host (ends the run when there is none),
// the key list, the host's paths, the outbox file when asked for (message 32 when it cannot be
// opened), TARMAIL.REP opened for reading (message 16, and then no main pass) and TARMAIL.R$P
// created with its permissions (message 17 and the end of the run), and FORUMS.DB checked when
// the forum pass is on (message 30, and then no forum pass). TARMAIL.REP becomes `*mainFile`,
// its files opened in the work files of `program`; `program` and `settings` must outlive the
// result.
MailRun PrepareMainMailFile(common::Run& program, const common::KelvoSettings& settings,
                            MailFile* mainFile);

}  // namespace kelvo

#endif  // KELVO_MAIL_RUN_H_
