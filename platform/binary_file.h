#ifndef PLATFORM_BINARY_FILE_H_
#define PLATFORM_BINARY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace platform {

// A file of bytes, unbuffered unless the caller buffers. Every operation returns 0 or a DOS
// error number.
class BinaryFile {
 public:
  BinaryFile();
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  int OpenRead(std::string_view path, ReadCheck check = ReadCheck::kAnyFile);
  int Create(std::string_view path, CreateMode mode = CreateMode::kReplace, int permissions = -1);
  // Creates a new file of a name no other entry has, beside `path` (in its directory, named
  // after it), with mode bits `permissions`: for writing a file whole before renaming it over
  // `path`. `*temporaryPath` is the new file's host path (set only on success); the caller
  // removes the file when it is not renamed.
  int CreateTemporaryBeside(std::string_view path, int permissions, std::string* temporaryPath);

  // Reads up to `size` bytes; `*got` is how many came (fewer only at the end of the file).
  int Read(void* data, size_t size, size_t* got);
  // Writes all bytes; a disk that takes fewer gives 101.
  int Write(const void* data, size_t size);
  int Seek(uint64_t offset);
  int Size(uint64_t* size);
  int Sync();
  int Close();

  bool IsOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole file at `path` into `*bytes` (emptied first). Returns 0 or a DOS error number.
int ReadWholeFile(std::string_view path, std::string* bytes);

// Writes all `size` bytes of `data` to the open descriptor `fd` (a file, standard output),
// retrying after interruptions. Returns 0, or the DOS error number of the write that failed;
// a descriptor that takes fewer bytes than offered (a full disk) gives 101.
int WriteAll(int fd, const char* data, size_t size);

// A file of fixed-size records read in order (HOSTS.DB, FORUMS.DB).
class RecordFile {
 public:
  RecordFile();
  ~RecordFile();

  int OpenRead(std::string_view path, size_t recordSize);
  // Reads the next record into `record` (exactly recordSize bytes). Sets `*end` at the end of
  // the file (result 0). A short last record is a read error (100).
  int ReadNext(std::string* record, bool* end);
  int Close();

 private:
  BinaryFile file_;
  size_t recordSize_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_BINARY_FILE_H_
