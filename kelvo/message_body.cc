#include "kelvo/message_body.h"

#include "common/messages.h"
#include "common/text_limits.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void FailWithPath(common::KelvoMessage message, std::string_view path) {
  common::SetMessageText(1, path);
  common::ShowMessage(message, common::MessageKind::kError);
  common::FatalExit();
}

}  // namespace

void MessageBody::Start(platform::TextFile* file, const std::string& bodyFilePath) {
  file_ = file;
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
  platform::TextFile& file = *file_;
  if (file.IsOpen()) file.Close();
  if (file.Create(*path_, platform::CreateMode::kFreshPrivate) != 0)
    FailWithPath(common::KelvoMessage::kCannotCreateBodyFile, *path_);
  fileEmpty_ = true;
}

void MessageBody::Add(std::string_view line) {
  ++lineCount_;
  if (onDisk_) {
    platform::StrictIoCheck(file_->WriteLine(line));
    return;
  }
  held_.append(line).append(kLineEnd);
  if (held_.size() <= kHeldLimit) return;
  platform::TextFile& file = *file_;
  if (!file.IsOpen()) CreateFile();
  platform::StrictIoCheck(file.Write(held_));
  held_.clear();
  onDisk_ = true;
  fileEmpty_ = false;
}

void MessageBody::Finish(bool needFile) {
  platform::TextFile& file = *file_;
  if (needFile && !onDisk_ && !held_.empty()) {
    if (!file.IsOpen()) CreateFile();
    platform::StrictIoCheck(file.Write(held_));
    fileEmpty_ = false;
  }
  if (file.IsOpen() && file.Close() != 0)
    FailWithPath(common::KelvoMessage::kCannotCloseBodyFile, *path_);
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
  platform::TextFile& file = *file_;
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

}  // namespace kelvo
