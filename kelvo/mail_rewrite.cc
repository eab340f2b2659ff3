#include "kelvo/mail_rewrite.h"

#include "common/messages.h"
#include "common/work_files.h"
#include "kelvo/encrypt_message.h"
#include "kelvo/marker_search.h"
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

// The first body line opens the address lines when it begins with "TO: "; a line that does not
// end with ";" closes them.
bool OpensAddressLines(uint64_t lineNumber, std::string_view line) {
  return lineNumber == 1 && line.starts_with(kFirstAddressLine);
}
bool ClosesAddressLines(std::string_view line) { return line.empty() || line.back() != ';'; }

void StartBody(MessageState& state) {
  state.inMessage = true;
  state.body.Start(*state.run->program, &state.run->workFiles().bodyFile,
                   state.run->settings->bodyFilePath);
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
  StartBody(state);
}

// A further address line. Beyond what AddressLines hold, the lines go on in the body as its
// address block, written back in the same place with the empty line that ends an address
// block, so that the message comes out as if AddressLines had room for all of them.
void AddAddressLine(MessageState& state, std::string_view line) {
  bool closes = ClosesAddressLines(line);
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
void ReportUnchanged(MessageState& state) {
  bool marked = state.encryptMarker || state.signMarker;
  if (marked && !state.isUpload) {
    state.file->counts.Count(state.encryptMarker, state.signMarker, /*replaced=*/false);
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
    const bool replaced = EncryptMarkedMessage(state);
    state.file->counts.Count(state.encryptMarker, state.signMarker, replaced);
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
  } else if (OpensAddressLines(state.lineNumber, line)) {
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
        WriteHeaderLine(state, line);
        inMessage = true;
        addressLinesOpen = false;
        lineNumber = 0;
      }
    } else if (line.starts_with(kEndLine)) {
      if (addressLinesOpen) WriteAddressBlockEnd(state);
      WriteMessageEnd(state);
      inMessage = false;
      --count;
    } else if (OpensAddressLines(lineNumber, line)) {
      WriteAddressLine(state, line);
      addressLinesOpen = true;
    } else if (addressLinesOpen) {
      WriteAddressLine(state, line);
      if (ClosesAddressLines(line)) {
        WriteAddressBlockEnd(state);
        addressLinesOpen = false;
      }
    } else {
      WriteBodyLine(state, line);
    }
  }
}

// Up to the first marker line in a message nothing is written: a file without one is
// discarded anyway. The messages before it are looked at only as far as the DEBUG messages
// need, and MAIL.IN is made at the first header line, where a failure to make it belongs.
// Returns whether a marker line came; the input is then right after it.
bool PassToFirstMarker(MessageState& state, MarkerSearch& search) {
  const bool debug = state.run->settings->debug;
  // A view into the input's buffer, good until the input is next used.
  std::string_view line;
  for (;;) {
    switch (search.Next(&line)) {
      case MarkerSearch::Found::kHeader:
        if (debug) {
          StartMessage(state, line);
        } else {
          // Nothing of it is looked at unless a marker turns up, and then it is read again.
          StartBody(state);
        }
        break;
      case MarkerSearch::Found::kEnd:
        state.inMessage = false;
        state.body.Finish(false);
        ReportUnchanged(state);
        ClearMessageFlags(state);
        break;
      case MarkerSearch::Found::kMarker:
        return true;
      case MarkerSearch::Found::kEndOfInput:
        state.inMessage = false;
        if (search.inMessage()) {
          state.body.Finish(false);
          ReportUnchanged(state);
        }
        return false;
    }
  }
}

// From the start of the first marked message on, every line is read and every message
// written.
void PassFromFirstMarker(MessageState& state) {
  platform::TextFile& in = *state.file->input;
  // A view into the input's buffer, good until the input is next used.
  std::string_view line;
  for (;;) {
    bool eof = false;
    CheckStrictly(in.AtEof(&eof));
    if (eof) break;
    CheckStrictly(in.ReadLineView(&line));
    ++state.lineNumber;
    if (state.inMessage) {
      HandleBodyLine(state, line);
    } else if (IsHeaderLine(line)) {
      StartMessage(state, line);
    }
  }
  if (state.inMessage) EndUnterminatedMessage(state);
}

// The end of the pass: the outbox, the input and the work file closed, MAIL.IN deleted.
void EndPass(MessageState& state) {
  MailFile& file = *state.file;
  state.addressLines.lines.clear();
  if (file.outboxMode != OutboxMode::kNone) {
    file.outboxMode = OutboxMode::kNone;
    if (file.outbox->Close() != 0) {
      common::ShowMessage(*state.run->program, KelvoMessage::kErrorClosing, MessageKind::kError,
                          {file.outboxPath.text});
    }
  }
  platform::StrictIoCheck(file.input->Close());
  if (file.output->Close() != 0) {
    common::FatalError(*state.run->program, KelvoMessage::kErrorClosing, {file.paths.work.text});
  }
  platform::DeleteFile(state.run->settings->bodyFilePath);
  state.run->program->LeftFile(state.run->settings->bodyFilePath);
}

}  // namespace

bool RewriteMailFile(const MailRun& run, MailFile* file, bool forumFile) {
  file->counts = {};
  MessageState state;
  state.forumFile = forumFile;
  state.run = &run;
  state.file = file;
  MarkerSearch search(file->input, /*everyLine=*/run.settings->debug);
  if (PassToFirstMarker(state, search)) {
    WriteMessagesReadSoFar(state, search.messagesEnded());
    PassFromFirstMarker(state);
  }
  EndPass(state);
  return state.fileChanged;
}

}  // namespace kelvo
