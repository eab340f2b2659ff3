/*
 * Puts one message together in the work file from the header line, address lines and body kept in
 * the MessageState. The two whole-message writers differ only in the closing lines, and the
 * single-line functions serve both them and a caller that writes as it reads. Calls must follow
 * the order of the message, since each simply writes what comes next.
 */
#include "kelvo/message_writer.h"

#include <string>
#include <string_view>

#include "common/messages.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

platform::TextFile& Output(const MessageState& state) { return *state.file->output; }

// Encrypt comes before sign, each with its line end; with neither marker the result is empty and
// WriteTo adds nothing.
std::string MarkerLines(const MessageState& state) {
  std::string markers;
  if (state.encryptMarker) (markers += kEncryptMarker) += kLineEnd;
  if (state.signMarker) (markers += kSignMarker) += kLineEnd;
  return markers;
}

}  // namespace

void CheckCopy(int result, const MessageState& state) {
  if (result == 0) return;
  common::FatalError(*state.run->program, common::KelvoMessage::kCopyError,
                     {result, state.file->paths.work.text});
}

void WriteMessageUnchanged(MessageState& state) {
  WriteHeaderLine(state, state.headerLine);
  WriteAddressLines(state);
  WriteBodyFromWorkFile(state);
}

void WriteMessageWithoutEnd(MessageState& state) {
  WriteHeaderLine(state, state.headerLine);
  WriteAddressLines(state);
  CheckCopy(state.body.WriteTo(MarkerLines(state), Output(state)), state);
}

void WriteAddressLines(MessageState& state) {
  // Without address lines there is no separating empty line either; a list of only empty ones
  // still gets it.
  if (state.addressLines.lines.empty()) return;
  for (const std::string& line : state.addressLines.lines) WriteAddressLine(state, line);
  // An address block that went on in the body carries its own empty line there.
  if (!state.addressOverflow) WriteAddressBlockEnd(state);
}

// The body comes from memory or MAIL.IN, wherever WriteTo finds it; the work file is the
// destination.
void WriteBodyFromWorkFile(MessageState& state) {
  CheckCopy(state.body.WriteTo(MarkerLines(state), Output(state)), state);
  WriteMessageEnd(state);
}

void WriteHeaderLine(MessageState& state, std::string_view line) {
  platform::StrictIoCheck(Output(state).WriteLine(line));
}

void WriteAddressLine(MessageState& state, std::string_view line) {
  if (!line.empty()) WriteBodyLine(state, line);
}

void WriteAddressBlockEnd(MessageState& state) { WriteBodyLine(state, ""); }

void WriteBodyLine(MessageState& state, std::string_view line) {
  CheckCopy(Output(state).WriteLine(line), state);
}

void WriteMessageEnd(MessageState& state) {
  CheckCopy(Output(state).WriteLine(kEndLine), state);
  platform::StrictIoCheck(Output(state).WriteLine(""));
}

}  // namespace kelvo
