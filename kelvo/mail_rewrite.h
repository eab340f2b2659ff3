#ifndef KELVO_MAIL_REWRITE_H_
#define KELVO_MAIL_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"
#include "common/text_limits.h"

namespace platform {
class TextFile;
}

namespace kelvo {

// The five bytes that end a message: 0xCC "EOM" 0xB9.
inline constexpr std::string_view kEndLine =
    "\xCC"
    "EOM"
    "\xB9";
// Separates the fields of a header line.
inline constexpr char kFieldSeparator = '\xB3';
inline constexpr size_t kMaxAddressLines = 30;

// Fields 1 to 5 of a header line, each at most 255 characters.
struct HeaderFields {
  std::string type;
  std::string flags;
  std::string to;
  std::string subject;
  std::string section;
};

// Field `n` (n >= 1) of a header line: the text after the n-th separator up to the next one or
// the end of the line; empty when the line has fewer than n separators.
std::string GetHeaderField(std::string_view headerLine, int n);

// Whether a line read between messages starts a message: its field 1 begins with "MAIL",
// "COM", "REP " or "UPL" (case counts).
bool IsHeaderLine(std::string_view line);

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
// settings must outlive it.
struct MailRun {
  const common::KelvoSettings* settings = nullptr;
  std::string senderIdentity;  // for forum outbox copies
  common::DosPath hostDirectory;
  common::DosPath forumDatabasePath;
  MailFilePaths files;  // of the file in hand
  OutboxMode outboxMode = OutboxMode::kNone;
  common::DosPath outboxPath;
  bool mainPassRuns = false;  // TARMAIL.REP is open and its work file created
  bool forumPassOn = false;
};

// The ordinary body lines of the message in hand. They are held in memory, since writing
// MAIL.IN for every message would cost more than the rest of the pass; MAIL.IN is written
// only when something reads it (PGP, the outbox copy), or as the lines come once a body grows
// beyond kHeldLimit. What reaches the disk is what writing MAIL.IN line by line would leave
// there whenever a reader can look at it.
class MessageBody {
 public:
  static constexpr size_t kHeldLimit = size_t{4} << 20;

  // Begins a message's body (at its header line): MAIL.IN is created anew unless it already
  // is empty. A failure to create it is message 20 and ends the run.
  void Start(const std::string& bodyFilePath);
  // Adds a line (at most 255 characters). A write error on MAIL.IN ends the run under the
  // strict I/O check; failing to create it, message 20.
  void Add(std::string_view line);
  // Ends the body at the message's end. With `needFile` MAIL.IN is left holding every line of
  // the body, for a reader. MAIL.IN is closed either way; a failure to close it is message
  // 21 and ends the run.
  void Finish(bool needFile);
  // Lines added so far that belong to the address block (address lines beyond the
  // kMaxAddressLines that AddressLines hold); they are written before the marker lines.
  void MarkAddressBlockEnd();

  // Writes the body to `out`: the address block part, then `markers`, then the rest. Reads
  // MAIL.IN when the body went there. Returns 0 or the DOS error of the first failed read or
  // write; a failure to open MAIL.IN is returned as well.
  int WriteTo(std::string_view markers, platform::TextFile& out) const;

 private:
  void CreateFile();

  const std::string* path_ = nullptr;
  std::string held_;
  bool onDisk_ = false;     // the current body is in MAIL.IN, not in held_
  bool fileEmpty_ = false;  // MAIL.IN on disk is known to be empty
  size_t lineCount_ = 0;
  size_t addressLines_ = 0;  // lines of the address block at the start of the body
  size_t addressBytes_ = 0;  // their bytes in held_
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
  MailRun* run = nullptr;  // the run's settings, paths and outbox; outlives the state
};

// Steps 1 to 7 of preparing the main mail file: the active host (ends the run when there is
// none), the key list, the host's paths, the outbox file when asked for (message 32 when it
// cannot be opened), TARMAIL.REP opened for reading (message 16, and then no main pass) and
// TARMAIL.R$P created with its permissions (message 17 and the end of the run), and FORUMS.DB
// checked when the forum pass is on (message 30, and then no forum pass). `settings` must
// outlive the result.
MailRun PrepareMainMailFile(const common::KelvoSettings& settings);

// The pass over one outgoing file: expects TheWorkFiles().mailInput open, mailOutput created,
// `run->outboxMode` set (with TheWorkFiles().outbox open unless none) and `run->files` those
// of the file. Writes every message into the work file, hands marked ones to
// EncryptMarkedMessage, shows the DEBUG messages, and returns with the input, the work file
// and the outbox closed (outboxMode none) and MAIL.IN deleted. Returns whether a message was
// replaced. Failures show their message and end the run, or end it under the strict I/O
// check; the outgoing file is never touched.
// A work file without a replaced message is discarded, so nothing is written to it before
// the first marker line: the messages before it are then read again from the start and
// written, and a file without markers is read once and leaves its work file empty.
bool RewriteMailFile(MailRun* run, bool forumFile);

// Write the message in hand into the work file as it came: the header line, the address
// lines, the markers at the top of the body, the body, the end line and one empty line.
// Failures end the run (message 31, or the strict I/O check for the header line and the
// empty line).
void WriteMessageUnchanged(MessageState& state);
// The non-empty address lines and one empty line, when there are any (message 31 on failure).
void WriteAddressLines(MessageState& state);
// The marker lines, the body, the end line and one empty line (message 31, or the strict I/O
// check for the empty line).
void WriteBodyFromWorkFile(MessageState& state);

}  // namespace kelvo

#endif  // KELVO_MAIL_REWRITE_H_
