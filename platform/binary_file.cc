/*
 * Does file input and output on bare descriptors and turns each failed system call into a DOS
 * error number. The functions in `internal` open, create, read and close a descriptor; BinaryFile
 * owns one such descriptor and passes its calls on to them, and RecordFile cuts what a BinaryFile
 * reads into records of equal size. Most BinaryFile operations ask CheckFault first, and a nonzero
 * answer becomes their result. A file has to be opened or created before it is read, written,
 * sized or moved in; otherwise the result is kFileNotOpen.
 */
#include "platform/binary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/internal.h"
#include "platform/paths.h"

namespace platform {

namespace internal {

// The checks look at the opened descriptor, not at the name, so the file checked is the one later
// read. `*fd` is set only on success. Directories need their own test because open accepts them
// for reading.
int OpenFile(std::string_view path, int flags, int* fd, ReadCheck check) {
  std::string host;
  int result = ToHostPath(path, &host);
  if (result != kOk) return result;
  const bool ownOnly = check == ReadCheck::kOwnRegularFile;
  // Not blocking: a FIFO put under the name would otherwise wait for a writer before the
  // check below could refuse it.
  if (ownOnly) flags |= O_NOFOLLOW | O_NONBLOCK;
  int opened;
  do {
    opened = open(host.c_str(), flags | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  struct stat status;
  if (fstat(opened, &status) != 0) {
    result = DosErrorFromErrno(errno);
  } else if (S_ISDIR(status.st_mode)) {
    result = kAccessDenied;
  } else if (ownOnly && (!S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
    result = kAccessDenied;
  } else if (ownOnly && fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    // The test just above also puts the descriptor back into blocking mode, so later reads wait
    // for data as usual.
    result = DosErrorFromErrno(errno);
  }
  if (result != kOk) {
    close(opened);
    return result;
  }
  *fd = opened;
  return kOk;
}

int CreateFile(std::string_view path, CreateMode mode, int permissions, int* fd) {
  std::string host;
  int result = ToHostPath(path, &host);
  if (result != kOk) return result;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  // The umask cuts this down: with 022 a new file gets 0644. An existing file that is merely
  // truncated keeps the mode it had.
  mode_t initial = 0666;
  if (mode == CreateMode::kFreshPrivate) {
    // Whatever stands under the name (a link planted in a shared directory, say) goes; the
    // new file is made exclusively, so nothing put there meanwhile is written through.
    if (unlink(host.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
      return DosErrorFromErrno(errno, IoDirection::kOther, host);
    }
    flags |= O_EXCL | O_NOFOLLOW;
    // Starting at 0600 keeps other users from opening the file before fchmod sets the final bits.
    initial = 0600;
  } else {
    flags |= O_TRUNC;
  }
  int created;
  do {
    created = open(host.c_str(), flags, initial);
  } while (created < 0 && errno == EINTR);
  if (created < 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  if (permissions >= 0 || mode == CreateMode::kFreshPrivate) {
    // Set after creating so that the umask does not take bits away.
    mode_t bits = permissions >= 0 ? static_cast<mode_t>(permissions & 07777) : 0600;
    if (fchmod(created, bits) != 0) {
      // Saved first, since close may overwrite errno.
      int error = errno;
      close(created);
      return DosErrorFromErrno(error, IoDirection::kOther, host);
    }
  }
  *fd = created;
  return kOk;
}

// Loops because one read may return less than asked for. `*got` is set on failure too, to the
// count that came before the error.
int ReadUpTo(int fd, char* data, size_t size, size_t* got) {
  size_t total = 0;
  while (total < size) {
    ssize_t count = read(fd, data + total, size - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      *got = total;
      return DosErrorFromErrno(errno, IoDirection::kRead);
    }
    if (count == 0) break;
    total += static_cast<size_t>(count);
  }
  *got = total;
  return kOk;
}

int CloseFile(int fd) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

// `fd` must not be the descriptor already held, which would be closed and then kept.
void ScopedFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

}  // namespace internal

// If 6 of 10 bytes are taken, the next round offers the remaining 4 from the advanced pointer. A
// size of 0 succeeds without calling write.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, IoDirection::kWrite);
    }
    // Without this a descriptor that takes nothing would keep the loop going for ever.
    if (written == 0) return kDiskWrite;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return kOk;
}

struct BinaryFile::Impl {
  int fd = -1;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

// A close error is lost here; a writer that must know of it calls Close first.
BinaryFile::~BinaryFile() {
  if (impl_->fd >= 0) close(impl_->fd);
}

// A fault leaves a file opened earlier as it was. Past that point the old file is closed, so a
// failed open leaves the object closed.
int BinaryFile::OpenRead(std::string_view path, ReadCheck check) {
  if (int fault = CheckFault(FaultOp::kOpen)) return fault;
  if (impl_->fd >= 0) Close();
  return internal::OpenFile(path, O_RDONLY, &impl_->fd, check);
}

int BinaryFile::Create(std::string_view path, CreateMode mode, int permissions) {
  if (int fault = CheckFault(FaultOp::kCreate)) return fault;
  if (impl_->fd >= 0) Close();
  return internal::CreateFile(path, mode, permissions, &impl_->fd);
}

int BinaryFile::CreateTemporaryBeside(std::string_view path, int permissions,
                                      std::string* temporaryPath) {
  if (int fault = CheckFault(FaultOp::kCreate)) return fault;
  if (impl_->fd >= 0) Close();
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  // mkostemp replaces the X's in place. The same directory means the same file system, which a
  // later rename needs.
  std::string temporary = host + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  if (fchmod(fd, static_cast<mode_t>(permissions & 07777)) != 0) {
    int error = errno;
    close(fd);
    // The caller has not been given the name yet, so nobody else could remove the file.
    unlink(temporary.c_str());
    return DosErrorFromErrno(error, IoDirection::kOther, temporary);
  }
  impl_->fd = fd;
  *temporaryPath = temporary;
  return kOk;
}

int BinaryFile::Read(void* data, size_t size, size_t* got) {
  *got = 0;
  if (int fault = CheckFault(FaultOp::kRead)) return fault;
  if (impl_->fd < 0) return kFileNotOpen;
  return internal::ReadUpTo(impl_->fd, static_cast<char*>(data), size, got);
}

int BinaryFile::Write(const void* data, size_t size) {
  if (int fault = CheckFault(FaultOp::kWrite)) return fault;
  if (impl_->fd < 0) return kFileNotOpen;
  return WriteAll(impl_->fd, static_cast<const char*>(data), size);
}

int BinaryFile::Seek(uint64_t offset) {
  if (impl_->fd < 0) return kFileNotOpen;
  if (lseek(impl_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return DosErrorFromErrno(errno, IoDirection::kRead);
  }
  return kOk;
}

int BinaryFile::Size(uint64_t* size) {
  if (impl_->fd < 0) return kFileNotOpen;
  struct stat status;
  if (fstat(impl_->fd, &status) != 0) return DosErrorFromErrno(errno, IoDirection::kRead);
  *size = static_cast<uint64_t>(status.st_size);
  return kOk;
}

int BinaryFile::Sync() {
  if (int fault = CheckFault(FaultOp::kSync)) return fault;
  if (impl_->fd < 0) return kFileNotOpen;
  if (fsync(impl_->fd) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

// The descriptor is closed even when a fault is reported, and the fault outranks the real result.
// A second Close gives kFileNotOpen.
int BinaryFile::Close() {
  int fault = CheckFault(FaultOp::kClose);
  if (impl_->fd < 0) return fault != 0 ? fault : kFileNotOpen;
  int result = internal::CloseFile(impl_->fd);
  impl_->fd = -1;
  return fault != 0 ? fault : result;
}

bool BinaryFile::IsOpen() const { return impl_->fd >= 0; }

// A file of 100000 bytes comes as 65536, 34464 and then 0, which ends the loop. After a read error
// `*bytes` keeps the earlier blocks, without the one that failed.
int ReadWholeFile(std::string_view path, std::string* bytes) {
  bytes->clear();
  BinaryFile file;
  int result = file.OpenRead(path);
  if (result != kOk) return result;
  char block[64 * 1024];
  for (;;) {
    size_t got = 0;
    result = file.Read(block, sizeof block, &got);
    if (result != kOk || got == 0) break;
    bytes->append(block, got);
  }
  int closed = file.Close();
  return result != kOk ? result : closed;
}

RecordFile::RecordFile() = default;
RecordFile::~RecordFile() = default;

// `recordSize` must be above 0, or ReadNext reports the end at once.
int RecordFile::OpenRead(std::string_view path, size_t recordSize) {
  recordSize_ = recordSize;
  return file_.OpenRead(path);
}

// With records of 128 bytes, a file of 300 gives two records, then kDiskRead with the last 44
// bytes left in `record`.
int RecordFile::ReadNext(std::string* record, bool* end) {
  *end = false;
  record->resize(recordSize_);
  size_t got = 0;
  int result = file_.Read(record->data(), recordSize_, &got);
  if (result != kOk) {
    record->resize(got);
    return result;
  }
  if (got == 0) {
    record->clear();
    *end = true;
    return kOk;
  }
  if (got < recordSize_) {
    record->resize(got);
    return kDiskRead;
  }
  return kOk;
}

int RecordFile::Close() { return file_.Close(); }

}  // namespace platform
