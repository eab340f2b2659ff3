#include "kelvo/key_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace kelvo {

namespace {

constexpr size_t kBufferSize = 1024;
constexpr size_t kHeaderSize = 8;
constexpr size_t kEntryOverhead = 10;  // tag, two length bytes, the 6-byte key id field

class BufferedWriter {
 public:
  explicit BufferedWriter(platform::BinaryFile* file) : file_(file) {}

  void Bytes(const void* data, size_t size) {
    const char* from = static_cast<const char*>(data);
    while (size > 0 && error_ == 0) {
      const size_t take = std::min(size, kBufferSize - used_);
      std::memcpy(buffer_ + used_, from, take);
      used_ += take;
      from += take;
      size -= take;
      if (used_ == kBufferSize) Flush();
    }
  }
  void Byte(uint8_t value) { Bytes(&value, 1); }
  void Word(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    Bytes(bytes, 2);
  }
  int Flush() {
    if (error_ == 0 && used_ > 0) error_ = file_->Write(buffer_, used_);
    used_ = 0;
    return error_;
  }

 private:
  platform::BinaryFile* file_;
  char buffer_[kBufferSize];
  size_t used_ = 0;
  int error_ = 0;
};

// Reads through a buffer of kBufferSize bytes, handing out runs of bytes in place.
class BufferedReader {
 public:
  explicit BufferedReader(platform::BinaryFile* file) : file_(file) {}

  // Makes the next `size` bytes (at most kBufferSize) lie in the buffer at Data(). False when
  // the file ends first or a read fails (error() tells them apart).
  bool Ensure(size_t size) {
    if (filled_ - next_ >= size) return true;
    std::memmove(buffer_, buffer_ + next_, filled_ - next_);
    filled_ -= next_;
    next_ = 0;
    while (filled_ < size) {
      if (error_ != 0 || end_) return false;
      size_t got = 0;
      error_ = file_->Read(buffer_ + filled_, kBufferSize - filled_, &got);
      if (error_ != 0) return false;
      if (got == 0) end_ = true;
      filled_ += got;
    }
    return true;
  }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(buffer_) + next_; }
  void Skip(size_t size) { next_ += size; }

  bool Word(uint16_t* value) {
    if (!Ensure(2)) return false;
    *value = static_cast<uint16_t>(Data()[0] | (Data()[1] << 8));
    Skip(2);
    return true;
  }
  int error() const { return error_; }

 private:
  platform::BinaryFile* file_;
  char buffer_[kBufferSize];
  size_t next_ = 0;
  size_t filled_ = 0;
  bool end_ = false;
  int error_ = 0;
};

int ReadList(platform::BinaryFile* file, KeyList* list) {
  uint64_t fileSize = 0;
  int result = file->Size(&fileSize);
  if (result != 0) return result;

  BufferedReader in(file);
  // A field that is missing is a file that ends early, unless reading failed.
  auto missing = [&in] { return in.error() != 0 ? in.error() : kCacheInvalid; };
  uint16_t tag = 0, count = 0, limit = 0, delta = 0;
  if (!in.Word(&tag) || !in.Word(&count) || !in.Word(&limit) || !in.Word(&delta)) {
    return missing();
  }
  if (tag != kListTag || count > kKeyListMax) return kCacheInvalid;
  // Checked before anything is reserved, so that a wrong count costs no memory.
  if (fileSize < kHeaderSize + size_t{count} * kEntryOverhead + 1) return kCacheInvalid;
  const size_t textBytes =
      std::min<uint64_t>(fileSize - kHeaderSize - size_t{count} * kEntryOverhead - 1,
                         size_t{count} * (kUserIdMax + kKeyIdMax));

  KeyList read(list->env());
  if (read.Reserve(std::max(limit, count), textBytes) != KeyListStatus::kOk) {
    return platform::kNotEnoughMemory;
  }
  read.SetDelta(delta);
  for (int i = 0; i < count; ++i) {
    // A record: tag, L, L bytes of user id, K, the 6-byte key id field.
    if (!in.Ensure(3)) return missing();
    const uint8_t* record = in.Data();
    if ((record[0] | (record[1] << 8)) != kEntryTag) return kCacheInvalid;
    const size_t userIdLength = record[2];
    const size_t size = 3 + userIdLength + 1 + kKeyIdMax;
    if (!in.Ensure(size)) return missing();
    record = in.Data();
    const size_t keyIdLength = record[3 + userIdLength];
    if (keyIdLength > kKeyIdMax) return kCacheInvalid;
    const char* text = reinterpret_cast<const char*>(record);
    const KeyEntry entry{std::string_view(text + 3, userIdLength),
                         std::string_view(text + 4 + userIdLength, keyIdLength)};
    if (read.Append(entry) != KeyListStatus::kOk) return platform::kNotEnoughMemory;
    in.Skip(size);
  }
  if (!in.Ensure(1)) return missing();
  // A list out of order would make every search go astray; listing anew puts it right.
  if (in.Data()[0] != 1 || !read.InOrder()) return kCacheInvalid;
  *list = std::move(read);
  return 0;
}

}  // namespace

bool KeyCacheIsCurrent(std::string_view path, uint32_t keyRingTime) {
  platform::BinaryFile file;
  // A cache that is not the user's own could list anyone's keys as the user's.
  if (file.OpenRead(path, platform::ReadCheck::kOwnRegularFile) != 0) return false;
  uint32_t stamp = 0;
  const bool haveStamp = platform::FileTimeStamp(path, &stamp) == 0;
  uint16_t word = 0;
  uint8_t bytes[2];
  size_t got = 0;
  if (file.Seek(kHeaderSize) == 0 && file.Read(bytes, 2, &got) == 0 && got == 2) {
    word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  file.Close();
  return haveStamp && word == kEntryTag &&
         static_cast<int32_t>(stamp) >= static_cast<int32_t>(keyRingTime);
}

int ReadKeyCache(std::string_view path, KeyList* list) {
  platform::BinaryFile file;
  const int opened = file.OpenRead(path, platform::ReadCheck::kOwnRegularFile);
  if (opened != 0) return opened;
  const int result = ReadList(&file, list);
  file.Close();
  return result;
}

int WriteKeyCache(std::string_view path, const KeyList& list) {
  platform::BinaryFile file;
  int result = file.Create(path, platform::CreateMode::kReplace);
  if (result != 0) return result;
  BufferedWriter out(&file);
  out.Word(kListTag);
  out.Word(static_cast<uint16_t>(list.count()));
  out.Word(static_cast<uint16_t>(list.limit()));
  out.Word(static_cast<uint16_t>(list.delta()));
  for (int i = 0; i < list.count(); ++i) {
    const KeyEntry entry = list.At(i);
    uint8_t keyIdField[kKeyIdMax] = {};
    if (!entry.keyId.empty()) std::memcpy(keyIdField, entry.keyId.data(), entry.keyId.size());
    out.Word(kEntryTag);
    out.Byte(static_cast<uint8_t>(entry.userId.size()));
    out.Bytes(entry.userId.data(), entry.userId.size());
    out.Byte(static_cast<uint8_t>(entry.keyId.size()));
    out.Bytes(keyIdField, kKeyIdMax);
  }
  out.Byte(1);
  result = out.Flush();
  const int closed = file.Close();
  return result != 0 ? result : closed;
}

}  // namespace kelvo
