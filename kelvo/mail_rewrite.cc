#include "kelvo/mail_rewrite.h"

#include "common/messages.h"
#include "common/records.h"
#include "common/work_files.h"
#include "kelvo/active_host.h"
#include "kelvo/encrypt_message.h"
#include "kelvo/key_list.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using common::KelvoMessage;
using common::MessageKind;

constexpr std::string_view kEncryptMarker = "##PRIVATE##";
constexpr std::string_view kSignMarker = "##SIGNATURE##";
constexpr std::string_view kFirstAddressLine = "TO: ";
constexpr std::string_view kLineEnd = "\r\n";

// The strict I/O check, its test of success made here: the loops over the input's lines make
// two checks a line.
inline void CheckStrictly(int result) {
  if (result != 0) platform::StrictIoCheck(result);
}

[[noreturn]] void FailWithPath(KelvoMessage message, std::string_view path) {
  common::SetMessageText(1, path);
  common::ShowMessage(message, MessageKind::kError);
  common::FatalExit();
}

// Message 31: a failure while copying a message into the work file.
void CheckCopy(int result, const MessageState& state) {
  if (result == 0) return;
  common::SetMessageNumber(1, result);
  common::SetMessageText(2, state.run->files.work.text);
  common::ShowMessage(KelvoMessage::kCopyError, MessageKind::kError);
  common::FatalExit();
}

void ShowAboutMessage(KelvoMessage message, MessageKind kind, const MessageState& state) {
  common::SetMessageText(1, state.fields.to);
  common::SetMessageText(2, state.fields.subject);
  common::ShowMessage(message, kind);
}

std::string MarkerLines(const MessageState& state) {
  std::string markers;
  if (state.encryptMarker) (markers += kEncryptMarker) += kLineEnd;
  if (state.signMarker) (markers += kSignMarker) += kLineEnd;
  return markers;
}

// The header line, the address lines and the body with its markers; the end line and the
// empty line after it only when the message had an end line.
void WriteMessage(MessageState& state, bool withEndLine) {
  platform::TextFile& out = common::TheWorkFiles().mailOutput;
  platform::StrictIoCheck(out.WriteLine(state.headerLine));
  WriteAddressLines(state);
  if (withEndLine) {
    WriteBodyFromWorkFile(state);
    return;
  }
  CheckCopy(state.body.WriteTo(MarkerLines(state), out), state);
}

void StartMessage(MessageState& state, std::string_view line) {
  state.headerLine = line;
  state.lineNumber = 0;
  state.addressLines.lines.clear();
  state.addressLinesOpen = false;
  state.addressOverflow = false;
  std::string* fields[] = {&state.fields.type, &state.fields.flags, &state.fields.to,
                           &state.fields.subject, &state.fields.section};
  // One scan for the five fields: field n runs from the n-th separator to the next.
  size_t separator = line.find(kFieldSeparator);
  for (std::string* field : fields) {
    if (separator == std::string_view::npos) {
      field->clear();
      continue;
    }
    size_t next = line.find(kFieldSeparator, separator + 1);
    field->assign(
        line.substr(separator + 1, next == std::string_view::npos ? next : next - separator - 1));
    separator = next;
  }
  state.isUpload = state.fields.type.starts_with("UPL");
  state.hasUnf = !state.isUpload && state.fields.flags.find("UNF") != std::string::npos;
  state.inMessage = true;
  state.body.Start(state.run->settings->bodyFilePath);
}

// A further address line. Beyond what AddressLines hold, the lines go on in the body as its
// address block, written back in the same place with the empty line that ends an address
// block, so that the message comes out as if AddressLines had room for all of them.
void AddAddressLine(MessageState& state, std::string_view line) {
  bool closes = line.empty() || line.back() != ';';
  if (!state.addressOverflow && state.addressLines.lines.size() < kMaxAddressLines) {
    state.addressLines.lines.emplace_back(line);
  } else {
    state.addressOverflow = true;
    state.body.Add(line);
    if (closes) {
      if (!line.empty()) state.body.Add("");
      state.body.MarkAddressBlockEnd();
    }
  }
  if (closes) state.addressLinesOpen = false;
}

// A message that ends while its address lines are still open.
void CloseAddressBlock(MessageState& state) {
  if (state.addressOverflow && state.addressLinesOpen) {
    state.body.Add("");
    state.body.MarkAddressBlockEnd();
  }
  state.addressLinesOpen = false;
}

// After a message went back unchanged: the DEBUG message for a plain message or an upload;
// for a marked one that could not be handed on, the warning that it stays unencrypted.
void ReportUnchanged(const MessageState& state) {
  bool marked = state.encryptMarker || state.signMarker;
  if (marked && !state.isUpload) {
    ShowAboutMessage(KelvoMessage::kNotEncrypted, MessageKind::kWarning, state);
  } else if (state.run->settings->debug) {
    ShowAboutMessage(
        state.isUpload ? KelvoMessage::kUploadProcessed : KelvoMessage::kPlainProcessed,
        MessageKind::kInformation, state);
  }
}

void ClearMessageFlags(MessageState& state) {
  state.encryptMarker = false;
  state.signMarker = false;
  state.isUpload = false;
}

void EndMessage(MessageState& state) {
  state.inMessage = false;
  CloseAddressBlock(state);
  bool marked = state.encryptMarker || state.signMarker;
  // A message whose address lines went partly into the body cannot be encrypted without
  // hiding those addresses in the cipher text, so it goes back as it came.
  bool encrypt = marked && !state.isUpload && !state.addressOverflow;
  state.body.Finish(encrypt);
  if (encrypt) {
    EncryptMarkedMessage(state);
  } else {
    WriteMessageUnchanged(state);
    ReportUnchanged(state);
  }
  ClearMessageFlags(state);
}

// The input ended inside a message. Its lines are kept as they came, without the end line it
// never had, so nothing is lost when the new file replaces the old one; it is never encrypted,
// since its end may be missing.
void EndUnterminatedMessage(MessageState& state) {
  state.inMessage = false;
  CloseAddressBlock(state);
  state.body.Finish(false);
  WriteMessage(state, false);
  ReportUnchanged(state);
  ClearMessageFlags(state);
}

void HandleBodyLine(MessageState& state, std::string_view line) {
  if (line.starts_with(kEndLine)) {
    EndMessage(state);
  } else if (line.starts_with(kEncryptMarker)) {
    state.encryptMarker = true;
  } else if (line.starts_with(kSignMarker)) {
    state.signMarker = true;
  } else if (state.lineNumber == 1 && line.starts_with(kFirstAddressLine)) {
    state.addressLines.lines.emplace_back(line);
    state.addressLinesOpen = true;
  } else if (state.addressLinesOpen) {
    AddAddressLine(state, line);
  } else {
    state.body.Add(line);
  }
}

// The first marker line came in the message after `count` unmarked ones. Those are written
// from a second reading of the input, line for line as WriteMessageUnchanged would write
// them; the input is left at the start of the marked message, which the pass reads again.
void WriteMessagesReadSoFar(MessageState& state, uint64_t count) {
  common::WorkFiles& files = common::TheWorkFiles();
  platform::TextFile& in = files.mailInput;
  platform::TextFile& out = files.mailOutput;
  platform::StrictIoCheck(in.Close());
  platform::StrictIoCheck(in.OpenRead(state.run->files.rep.text));
  state.inMessage = false;
  std::string_view line;
  bool inMessage = false;
  bool addressLinesOpen = false;
  uint64_t lineNumber = 0;
  while (count > 0) {
    bool eof = false;
    CheckStrictly(in.AtEof(&eof));
    if (eof) break;
    CheckStrictly(in.ReadLineView(&line));
    ++lineNumber;
    if (!inMessage) {
      if (IsHeaderLine(line)) {
        platform::StrictIoCheck(out.WriteLine(line));
        inMessage = true;
        addressLinesOpen = false;
        lineNumber = 0;
      }
    } else if (line.starts_with(kEndLine)) {
      if (addressLinesOpen) CheckCopy(out.WriteLine(""), state);
      CheckCopy(out.WriteLine(kEndLine), state);
      platform::StrictIoCheck(out.WriteLine(""));
      inMessage = false;
      --count;
    } else if (lineNumber == 1 && line.starts_with(kFirstAddressLine)) {
      CheckCopy(out.WriteLine(line), state);
      addressLinesOpen = true;
    } else if (addressLinesOpen) {
      if (!line.empty()) CheckCopy(out.WriteLine(line), state);
      if (line.empty() || line.back() != ';') {
        CheckCopy(out.WriteLine(""), state);
        addressLinesOpen = false;
      }
    } else {
      CheckCopy(out.WriteLine(line), state);
    }
  }
}

void OpenHostOutbox(const common::KelvoSettings& settings, const common::HostRecord& host,
                    MailRun* run) {
  run->outboxMode = OutboxMode::kNone;
  bool mailCopies = settings.outboxSetting == 1 || settings.outboxSetting == 3;
  if (!mailCopies || !host.saveOutbox) return;
  run->outboxPath = common::HostOutboxPath(run->hostDirectory, host);
  platform::TextFile& outbox = common::TheWorkFiles().outbox;
  int result = platform::kAccessDenied;
  if (!run->outboxPath.cut) {
    result = platform::FileExists(run->outboxPath.text) ? outbox.OpenAppend(run->outboxPath.text)
                                                        : outbox.Create(run->outboxPath.text);
  }
  if (result == 0) {
    run->outboxMode = OutboxMode::kMailCopies;
    return;
  }
  common::SetMessageText(1, run->outboxPath.text);
  common::ShowMessage(KelvoMessage::kCannotOpenOutbox, MessageKind::kError);
}

void OpenMainMailFile(MailRun* run) {
  common::WorkFiles& files = common::TheWorkFiles();
  const MailFilePaths& paths = run->files;
  // A cut path no longer names TARMAIL.REP.
  int result = paths.rep.cut ? platform::kFileNotFound : files.mailInput.OpenRead(paths.rep.text);
  if (result != 0) {
    common::SetMessageText(1, paths.rep.text);
    common::ShowMessage(KelvoMessage::kCannotOpenForInput, MessageKind::kWarning);
    return;
  }
  int permissions = -1;
  if (platform::FilePermissions(paths.rep.text, &permissions) != 0) permissions = -1;
  result = paths.work.cut ? platform::kAccessDenied
                          : files.mailOutput.Create(paths.work.text, platform::CreateMode::kReplace,
                                                    permissions);
  if (result != 0) FailWithPath(KelvoMessage::kCannotOpenForOutput, paths.work.text);
  run->mainPassRuns = true;
}

}  // namespace

std::string GetHeaderField(std::string_view headerLine, int n) {
  size_t start = 0;
  for (int counted = 0; counted < n; ++counted) {
    size_t separator = headerLine.find(kFieldSeparator, start);
    if (separator == std::string_view::npos) return {};
    start = separator + 1;
  }
  size_t end = headerLine.find(kFieldSeparator, start);
  return common::CutText(
      headerLine.substr(start, end == std::string_view::npos ? end : end - start));
}

bool IsHeaderLine(std::string_view line) {
  size_t separator = line.find(kFieldSeparator);
  if (separator == std::string_view::npos) return false;
  std::string_view type = line.substr(separator + 1);
  return type.starts_with("MAIL") || type.starts_with("COM") || type.starts_with("REP ") ||
         type.starts_with("UPL");
}

void MessageBody::Start(const std::string& bodyFilePath) {
  path_ = &bodyFilePath;
  if (held_.capacity() < kHeldLimit + 2 * common::kMaxText) {
    held_.reserve(kHeldLimit + 2 * common::kMaxText);
  }
  held_.clear();
  onDisk_ = false;
  lineCount_ = 0;
  addressLines_ = 0;
  addressBytes_ = 0;
  // MAIL.IN is made anew at every message; an empty one is already what that would leave.
  if (!fileEmpty_) CreateFile();
}

void MessageBody::CreateFile() {
  platform::TextFile& file = common::TheWorkFiles().bodyFile;
  if (file.IsOpen()) file.Close();
  if (file.Create(*path_, platform::CreateMode::kFreshPrivate) != 0)
    FailWithPath(KelvoMessage::kCannotCreateBodyFile, *path_);
  fileEmpty_ = true;
}

void MessageBody::Add(std::string_view line) {
  ++lineCount_;
  if (onDisk_) {
    platform::StrictIoCheck(common::TheWorkFiles().bodyFile.WriteLine(line));
    return;
  }
  held_.append(line).append(kLineEnd);
  if (held_.size() <= kHeldLimit) return;
  platform::TextFile& file = common::TheWorkFiles().bodyFile;
  if (!file.IsOpen()) CreateFile();
  platform::StrictIoCheck(file.Write(held_));
  held_.clear();
  onDisk_ = true;
  fileEmpty_ = false;
}

void MessageBody::Finish(bool needFile) {
  platform::TextFile& file = common::TheWorkFiles().bodyFile;
  if (needFile && !onDisk_ && !held_.empty()) {
    if (!file.IsOpen()) CreateFile();
    platform::StrictIoCheck(file.Write(held_));
    fileEmpty_ = false;
  }
  if (file.IsOpen() && file.Close() != 0) FailWithPath(KelvoMessage::kCannotCloseBodyFile, *path_);
}

void MessageBody::MarkAddressBlockEnd() {
  addressLines_ = lineCount_;
  addressBytes_ = held_.size();
}

int MessageBody::WriteTo(std::string_view markers, platform::TextFile& out) const {
  int result = 0;
  if (!onDisk_) {
    std::string_view held = held_;
    for (std::string_view part :
         {held.substr(0, addressBytes_), markers, held.substr(addressBytes_)}) {
      if (result == 0 && !part.empty()) result = out.Write(part);
    }
    return result;
  }
  platform::TextFile& file = common::TheWorkFiles().bodyFile;
  result = file.OpenRead(*path_);
  if (result != 0) return result;
  std::string line;
  size_t copied = 0;
  bool markersWritten = markers.empty();
  while (result == 0) {
    if (!markersWritten && copied == addressLines_) {
      result = out.Write(markers);
      markersWritten = true;
      if (result != 0) break;
    }
    bool eof = false;
    result = file.AtEof(&eof);
    if (result != 0 || eof) break;
    result = file.ReadLine(&line);
    if (result == 0) result = out.WriteLine(line);
    ++copied;
  }
  file.Close();
  return result;
}

MailRun PrepareMainMailFile(const common::KelvoSettings& settings) {
  MailRun run;
  run.settings = &settings;
  common::HostRecord host = FindActiveHostOrExit(settings);
  // The key list is loaded here, once per run, before any mail file is opened.
  LoadKeyList(settings);
  run.senderIdentity = common::SenderIdentity(host);
  run.hostDirectory = common::HostDirectory(host);
  run.files.rep = common::MailFilePath(run.hostDirectory, ".REP");
  run.files.work = common::MailFilePath(run.hostDirectory, ".R$P");
  run.files.bak = common::MailFilePath(run.hostDirectory, ".BAK");
  run.forumDatabasePath = common::ForumDatabasePath(run.hostDirectory);
  OpenHostOutbox(settings, host, &run);
  OpenMainMailFile(&run);
  run.forumPassOn = settings.forumPass;
  if (run.forumPassOn &&
      (run.forumDatabasePath.cut || !platform::FileExists(run.forumDatabasePath.text))) {
    common::SetMessageText(1, run.forumDatabasePath.text);
    common::ShowMessage(KelvoMessage::kForumFileNotAccessible, MessageKind::kWarning);
    run.forumPassOn = false;
  }
  return run;
}

bool RewriteMailFile(MailRun* run, bool forumFile) {
  common::WorkFiles& files = common::TheWorkFiles();
  MessageState state;
  state.forumFile = forumFile;
  state.run = run;
  // Until a marker line turns up nothing is written: a file without one is discarded anyway.
  bool writing = false;
  uint64_t messagesEnded = 0;
  // A view into the input's buffer, good until the input is next used: before the next read
  // only WriteMessagesReadSoFar uses it, and the line is not looked at after that.
  std::string_view line;
  for (;;) {
    bool eof = false;
    CheckStrictly(files.mailInput.AtEof(&eof));
    if (eof) break;
    CheckStrictly(files.mailInput.ReadLineView(&line));
    ++state.lineNumber;
    if (!state.inMessage) {
      if (IsHeaderLine(line)) StartMessage(state, line);
    } else if (writing) {
      HandleBodyLine(state, line);
    } else if (line.empty() || (line[0] != kEndLine[0] && line[0] != '#')) {
      // Most lines: neither the end line nor a marker.
    } else if (line.starts_with(kEndLine)) {
      state.inMessage = false;
      state.body.Finish(false);
      ReportUnchanged(state);
      ClearMessageFlags(state);
      ++messagesEnded;
    } else if (line.starts_with(kEncryptMarker) || line.starts_with(kSignMarker)) {
      WriteMessagesReadSoFar(state, messagesEnded);
      writing = true;
    }
  }
  if (state.inMessage && !writing) {
    state.inMessage = false;
    state.body.Finish(false);
    ReportUnchanged(state);
  }
  if (state.inMessage) EndUnterminatedMessage(state);

  state.addressLines.lines.clear();
  if (run->outboxMode != OutboxMode::kNone) {
    run->outboxMode = OutboxMode::kNone;
    if (files.outbox.Close() != 0) {
      common::SetMessageText(1, run->outboxPath.text);
      common::ShowMessage(KelvoMessage::kErrorClosing, MessageKind::kError);
    }
  }
  platform::StrictIoCheck(files.mailInput.Close());
  if (files.mailOutput.Close() != 0)
    FailWithPath(KelvoMessage::kErrorClosing, run->files.work.text);
  platform::DeleteFile(run->settings->bodyFilePath);
  return state.fileChanged;
}

void WriteMessageUnchanged(MessageState& state) { WriteMessage(state, true); }

void WriteAddressLines(MessageState& state) {
  if (state.addressLines.lines.empty()) return;
  platform::TextFile& out = common::TheWorkFiles().mailOutput;
  for (const std::string& line : state.addressLines.lines) {
    if (!line.empty()) CheckCopy(out.WriteLine(line), state);
  }
  // An address block that went on in the body carries its own empty line there.
  if (!state.addressOverflow) CheckCopy(out.WriteLine(""), state);
}

void WriteBodyFromWorkFile(MessageState& state) {
  platform::TextFile& out = common::TheWorkFiles().mailOutput;
  CheckCopy(state.body.WriteTo(MarkerLines(state), out), state);
  CheckCopy(out.WriteLine(kEndLine), state);
  platform::StrictIoCheck(out.WriteLine(""));
}

}  // namespace kelvo
