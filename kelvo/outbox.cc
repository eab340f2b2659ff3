/*
 * Appends readable copies of replaced messages to the outbox and can undo the copies of a pass
 * that is repeated. CopyToOutbox builds a header in the layout of the outbox mode and then streams
 * MAIL.IN behind it, so the body must be complete on disk by then. For a repeat, MarkOutbox comes
 * before the pass and TakeBackCopies after the outbox is closed; ReopenOutbox should follow only
 * when that succeeded. One OutboxMark carries the mode, path and length through these steps.
 */
#include "kelvo/outbox.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/messages.h"
#include "kelvo/message_body.h"
#include "platform/binary_file.h"
#include "platform/file_ops.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int value) {
  char text[8];
  // A full year keeps its last two digits: 2024 gives "24", and 7 gives "07".
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// The header block of a copy, line by line.
std::vector<std::string> CopyHeader(const MessageState& state) {
  // One clock reading serves both strings, so date and time cannot fall on either side of
  // midnight.
  const platform::LocalDateTime now = platform::Now();
  const std::string date = OutboxDate(now);
  const std::string time = OutboxTime(now);
  const HeaderFields& fields = state.fields;
  if (state.file->outboxMode == OutboxMode::kMailCopies) {
    std::vector<std::string> lines = {"", "Date:  " + date + " " + time + " LCL",
                                      "MgTo:  " + fields.to, "Subj:  " + fields.subject, ""};
    if (!state.addressLines.lines.empty()) {
      for (const std::string& line : state.addressLines.lines) {
        if (!line.empty()) lines.push_back(line);
      }
      lines.emplace_back();
    }
    return lines;
  }
  return {"",
          "#: 899999 S" + fields.section + "/Tarno Outbox",
          "    " + date + "  " + time,
          "Sb: " + fields.subject,
          "Fm: " + state.run->senderIdentity,
          "To: " + fields.to,
          ""};
}

}  // namespace

std::string OutboxDate(const platform::LocalDateTime& now) {
  // A month outside 1 to 12 is shown as Jan, which keeps the index inside kMonths.
  const int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  return TwoDigits(now.day) + "-" + kMonths[month - 1] + "-" + TwoDigits(now.year);
}

std::string OutboxTime(const platform::LocalDateTime& now) {
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

void CopyToOutbox(MessageState& state) {
  if (state.file->outboxMode == OutboxMode::kNone) return;
  platform::TextFile& outbox = *state.file->outbox;
  platform::BinaryFile body;
  // Opened before the header is written, so a missing MAIL.IN leaves no header without a body in
  // the outbox.
  if (body.OpenRead(state.run->settings->bodyFilePath, platform::ReadCheck::kOwnRegularFile) != 0)
    return;
  int result = 0;
  for (const std::string& line : CopyHeader(state)) {
    result = outbox.WriteLine(line);
    if (result != 0) break;
  }
  if (result == 0) CopyBytes(body, UINT64_MAX, outbox);
  body.Close();
}

OutboxMark MarkOutbox(const MailFile& file) {
  OutboxMark mark;
  mark.mode = file.outboxMode;
  mark.path = file.outboxPath;
  platform::FileIdentity identity;
  // If the size cannot be read, lengthKnown stays false and TakeBackCopies later reports failure
  // instead of cutting the file to 0.
  if (mark.mode != OutboxMode::kNone && file.outbox->Identity(&identity) == 0) {
    mark.lengthKnown = true;
    mark.length = identity.size;
  }
  return mark;
}

bool TakeBackCopies(common::Run& program, const OutboxMark& mark) {
  if (mark.mode == OutboxMode::kNone) return true;
  if (mark.lengthKnown && platform::TruncateFile(mark.path.text, mark.length) == 0) return true;
  common::ShowMessage(program, common::KelvoMessage::kCannotOpenOutbox, common::MessageKind::kError,
                      {mark.path.text});
  return false;
}

void ReopenOutbox(common::Run& program, const OutboxMark& mark, MailFile* file) {
  if (mark.mode != OutboxMode::kNone) OpenOutbox(program, mark.path, mark.mode, file);
}

}  // namespace kelvo
