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

std::string MarkerLines(const MessageState& state) {
  std::string markers;
  if (state.encryptMarker) (markers += kEncryptMarker) += kLineEnd;
  if (state.signMarker) (markers += kSignMarker) += kLineEnd;
  return markers;
}

}  // namespace

void CheckCopy(int result, const MessageState& state) {
  if (result == 0) return;
  common::SetMessageNumber(1, result);
  common::SetMessageText(2, state.file->paths.work.text);
  common::ShowMessage(common::KelvoMessage::kCopyError, common::MessageKind::kError);
  common::FatalExit();
}

void WriteMessageUnchanged(MessageState& state) {
  platform::StrictIoCheck(Output(state).WriteLine(state.headerLine));
  WriteAddressLines(state);
  WriteBodyFromWorkFile(state);
}

void WriteMessageWithoutEnd(MessageState& state) {
  platform::StrictIoCheck(Output(state).WriteLine(state.headerLine));
  WriteAddressLines(state);
  CheckCopy(state.body.WriteTo(MarkerLines(state), Output(state)), state);
}

void WriteAddressLines(MessageState& state) {
  if (state.addressLines.lines.empty()) return;
  platform::TextFile& out = Output(state);
  for (const std::string& line : state.addressLines.lines) {
    if (!line.empty()) CheckCopy(out.WriteLine(line), state);
  }
  // An address block that went on in the body carries its own empty line there.
  if (!state.addressOverflow) CheckCopy(out.WriteLine(""), state);
}

void WriteBodyFromWorkFile(MessageState& state) {
  platform::TextFile& out = Output(state);
  CheckCopy(state.body.WriteTo(MarkerLines(state), out), state);
  CheckCopy(out.WriteLine(kEndLine), state);
  platform::StrictIoCheck(out.WriteLine(""));
}

}  // namespace kelvo
