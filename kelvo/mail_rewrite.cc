#include "kelvo/mail_rewrite.h"

#include "common/messages.h"
#include "common/work_files.h"
#include "kelvo/encrypt_message.h"
#include "kelvo/message_writer.h"
#include "platform/file_ops.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using common::KelvoMessage;
using common::MessageKind;

// The strict I/O check, its test of success made here: the loops over the input's lines make
// two checks a line.
inline void CheckStrictly(int result) {
  if (result != 0) platform::StrictIoCheck(result);
}

void StartMessage(MessageState& state, std::string_view line) {
  state.headerLine = line;
  state.lineNumber = 0;
  state.addressLines.lines.clear();
  state.addressLinesOpen = false;
  state.addressOverflow = false;
  SplitHeaderFields(line, &state.fields);
  state.isUpload = state.fields.type.starts_with("UPL");
  state.hasUnf = !state.isUpload && state.fields.flags.find("UNF") != std::string::npos;
  state.inMessage = true;
  state.body.Start(&state.run->workFiles->bodyFile, state.run->settings->bodyFilePath);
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
  WriteMessageWithoutEnd(state);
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
  platform::TextFile& in = *state.file->input;
  platform::TextFile& out = *state.file->output;
  platform::StrictIoCheck(in.Close());
  platform::StrictIoCheck(in.OpenRead(state.file->paths.rep.text));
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

bool IsMarkerLine(std::string_view line) {
  return line.starts_with(kEncryptMarker) || line.starts_with(kSignMarker);
}

// A search for marker lines, which looks at nothing else, found the `ordinal`-th marker line
// of the input (counting every one, in a message or not). Where it stands is known only from
// the lines before it: they are read again from the start as the pass reads them before a
// marker (in a message only the lines that can end it or mark it), and `state.inMessage` and
// `*messagesEnded` are set as they stand at that line. The input is left after it, `*line`
// viewing it.
void FindWhereMarkerStands(MessageState& state, uint64_t ordinal, uint64_t* messagesEnded,
                           std::string_view* line) {
  platform::TextFile& in = *state.file->input;
  platform::StrictIoCheck(in.Rewind());
  bool inMessage = false;
  uint64_t ended = 0;
  uint64_t markers = 0;
  // In a message only its end line and marker lines count, and both begin with these.
  constexpr char kFirsts[] = {kEndLine[0], kEncryptMarker[0]};
  for (;;) {
    if (inMessage) {
      bool found = false;
      CheckStrictly(in.SkipToLineStartingWith(std::string_view(kFirsts, sizeof kFirsts), line,
                                              &found));
      if (!found) break;  // the file changed under the pass: what it now holds counts
    } else {
      bool eof = false;
      CheckStrictly(in.AtEof(&eof));
      if (eof) break;
      CheckStrictly(in.ReadLineView(line));
    }
    if (IsMarkerLine(*line) && ++markers == ordinal) break;
    if (!inMessage) {
      inMessage = IsHeaderLine(*line);
    } else if (line->starts_with(kEndLine)) {
      inMessage = false;
      ++ended;
    }
  }
  state.inMessage = inMessage;
  *messagesEnded = ended;
}

}  // namespace

bool RewriteMailFile(const MailRun& run, MailFile* file, bool forumFile) {
  platform::TextFile& input = *file->input;
  MessageState state;
  state.forumFile = forumFile;
  state.run = &run;
  state.file = file;
  // Until a marker line turns up nothing is written: a file without one is discarded anyway.
  bool writing = false;
  uint64_t messagesEnded = 0;
  // Before the first marker only a message's end line and its marker lines matter, and the
  // DEBUG messages: without DEBUG the lines between are skipped by a search for the first
  // bytes of those lines, not read one by one. Once the first message has ended (MAIL.IN made
  // and closed), the search is for marker lines alone: a file without any is read in one
  // pass, and at one the lines before it are read again to find where it stands.
  const bool debug = run.settings->debug;
  constexpr char kScanFirsts[] = {kEndLine[0], kEncryptMarker[0]};
  static_assert(kEncryptMarker[0] == kSignMarker[0]);
  bool searching = false;
  uint64_t markerLines = 0;  // read or found so far, in messages or not
  // A view into the input's buffer, good until the input is next used: before the next read
  // only WriteMessagesReadSoFar uses it, and the line is not looked at after that.
  std::string_view line;
  for (;;) {
    if (searching) {
      bool found = false;
      CheckStrictly(
          input.SkipToLineStartingWith(std::string_view(kScanFirsts + 1, 1), &line, &found));
      if (!found) {
        // Nothing of the messages since is looked at without DEBUG, nor is the last one's end.
        state.inMessage = false;
        break;
      }
      if (!IsMarkerLine(line)) continue;
      FindWhereMarkerStands(state, ++markerLines, &messagesEnded, &line);
      searching = false;
    } else if (!writing && state.inMessage && !debug) {
      bool found = false;
      CheckStrictly(input.SkipToLineStartingWith(std::string_view(kScanFirsts, sizeof kScanFirsts),
                                                 &line, &found));
      if (!found) break;
      if (IsMarkerLine(line)) ++markerLines;
    } else {
      bool eof = false;
      CheckStrictly(input.AtEof(&eof));
      if (eof) break;
      CheckStrictly(input.ReadLineView(&line));
      if (!writing && IsMarkerLine(line)) ++markerLines;
    }
    ++state.lineNumber;
    if (!state.inMessage) {
      if (!IsHeaderLine(line)) continue;
      if (writing || debug) {
        StartMessage(state, line);
      } else {
        // Nothing of it is looked at unless a marker turns up, and then it is read again.
        state.inMessage = true;
        state.body.Start(&run.workFiles->bodyFile, run.settings->bodyFilePath);
      }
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
      searching = !debug;
    } else if (IsMarkerLine(line)) {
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
  if (file->outboxMode != OutboxMode::kNone) {
    file->outboxMode = OutboxMode::kNone;
    if (file->outbox->Close() != 0) {
      common::SetMessageText(1, file->outboxPath.text);
      common::ShowMessage(KelvoMessage::kErrorClosing, MessageKind::kError);
    }
  }
  platform::StrictIoCheck(input.Close());
  if (file->output->Close() != 0) {
    common::SetMessageText(1, file->paths.work.text);
    common::ShowMessage(KelvoMessage::kErrorClosing, MessageKind::kError);
    common::FatalExit();
  }
  platform::DeleteFile(run.settings->bodyFilePath);
  return state.fileChanged;
}

}  // namespace kelvo
