/*
 * Collects a message's body line by line and later copies it out with marker lines inserted. Start
 * resets the per-message state, Add appends and counts bytes, MarkAddressBlockEnd records where
 * the markers will go, and Finish closes the file. WriteTo opens MAIL.IN by its path for itself,
 * so Finish has to come before it.
 */
#include "kelvo/message_body.h"

#include <memory>

#include "common/messages.h"
#include "common/run.h"
#include "platform/binary_file.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kCopyBlock = 64 * 1024;

}  // namespace

void MessageBody::Start(common::Run& run, platform::TextFile* file,
                        const std::string& bodyFilePath) {
  run_ = &run;
  file_ = file;
  path_ = &bodyFilePath;
  if (held_.capacity() < kHeldLimit) held_.reserve(kHeldLimit);
  held_.clear();
  onDisk_ = false;
  size_ = 0;
  addressBytes_ = 0;
  // MAIL.IN is made anew at every message; an empty one is already what that would leave.
  if (!fileEmpty_) CreateFile();
}

void MessageBody::CreateFile() {
  platform::TextFile& file = *file_;
  if (file.IsOpen()) file.Close();
  if (file.Create(*path_, platform::CreateMode::kFreshPrivate) != 0)
    common::FatalError(*run_, common::KelvoMessage::kCannotCreateBodyFile, {*path_});
  run_->MadeFile(*path_);
  fileEmpty_ = true;
}

void MessageBody::Add(std::string_view line) {
  size_ += line.size() + kLineEnd.size();
  // The line end counts too: with 4,194,300 bytes held, a two-character line just fits, while a
  // three-character one moves the body to disk. Later lines then go there as well, however short,
  // which keeps them in order.
  if (!onDisk_ && held_.size() + line.size() + kLineEnd.size() <= kHeldLimit) {
    held_.append(line).append(kLineEnd);
    return;
  }
  platform::TextFile& file = *file_;
  if (!onDisk_) {
    if (!file.IsOpen()) CreateFile();
    if (!held_.empty()) platform::StrictIoCheck(file.Write(held_));
    held_.clear();
    onDisk_ = true;
    fileEmpty_ = false;
  }
  platform::StrictIoCheck(file.WriteLine(line));
}

void MessageBody::Finish(bool needFile) {
  platform::TextFile& file = *file_;
  // held_ is not cleared here, so WriteTo still serves this body from memory. An empty body needs
  // no write, as Start has left MAIL.IN empty.
  if (needFile && !onDisk_ && !held_.empty()) {
    if (!file.IsOpen()) CreateFile();
    platform::StrictIoCheck(file.Write(held_));
    fileEmpty_ = false;
  }
  if (file.IsOpen() && file.Close() != 0)
    common::FatalError(*run_, common::KelvoMessage::kCannotCloseBodyFile, {*path_});
}

void MessageBody::MarkAddressBlockEnd() { addressBytes_ = size_; }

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
  platform::BinaryFile file;
  result = file.OpenRead(*path_, platform::ReadCheck::kOwnRegularFile);
  if (result != 0) return result;
  result = CopyBytes(file, addressBytes_, out);
  if (result == 0 && !markers.empty()) result = out.Write(markers);
  // Both copies share one read position, so this one resumes right after the address block and
  // runs to the end of the file.
  if (result == 0) result = CopyBytes(file, UINT64_MAX, out);
  file.Close();
  return result;
}

// A count of 100,000 is read as 65,536 and then 34,464 bytes; a short read only means another
// round, since `got` is what is subtracted.
int CopyBytes(platform::BinaryFile& from, uint64_t count, platform::TextFile& out) {
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  while (count > 0) {
    size_t got = 0;
    const size_t want = count < kCopyBlock ? static_cast<size_t>(count) : kCopyBlock;
    if (int result = from.Read(block.get(), want, &got)) return result;
    if (got == 0) break;
    if (int result = out.Write(std::string_view(block.get(), got))) return result;
    count -= got;
  }
  return 0;
}

}  // namespace kelvo
