#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/internal.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kMaxLine = 255;
constexpr char kEndOfText = 0x1A;
constexpr size_t kAppendCutWindow = 128;

// Kept apart on purpose: where the compiler sees that a copy is at most 255 bytes, it copies
// with a string instruction that costs more than a call of memcpy for the short lines of mail.
[[gnu::noipa]] void AppendToLine(std::string* line, const char* text, size_t size) {
  line->append(text, size);
}

}  // namespace

struct TextFile::Impl {
  enum class Mode { kClosed, kRead, kWrite };

  Mode mode = Mode::kClosed;
  int fd = -1;
  std::string path;
  std::unique_ptr<char[]> buffer;
  size_t start = 0;  // reading: the next byte; writing: unused
  size_t end = 0;    // reading: bytes in the buffer; writing: bytes waiting to go out
  // Reading: where the text of the buffer stops: its first 0x1A, or its end.
  size_t endOfText = 0;
  bool markInBuffer = false;
  bool dataEnded = false;     // read() has reported the end of the file
  bool textEnded = false;     // a 0x1A or the end of the data has been reached
  bool skipLineFeed = false;  // a CR ended the buffer; an LF that starts the next belongs to it

  void Reset() {
    mode = Mode::kClosed;
    fd = -1;
    start = end = endOfText = 0;
    markInBuffer = dataEnded = textEnded = skipLineFeed = false;
  }

  void EnsureBuffer() {
    if (!buffer) buffer = std::make_unique<char[]>(kBufferSize);
  }

  // Makes at least one byte available unless the data has ended.
  int Fill() {
    if (start < end || dataEnded) return kOk;
    ssize_t count;
    do {
      count = read(fd, buffer.get(), kBufferSize);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return DosErrorFromErrno(errno, IoDirection::kRead);
    size_t got = static_cast<size_t>(count);
    start = 0;
    end = got;
    if (got == 0) {
      dataEnded = true;
      return kOk;
    }
    const void* mark = std::memchr(buffer.get(), kEndOfText, got);
    markInBuffer = mark != nullptr;
    endOfText =
        markInBuffer ? static_cast<size_t>(static_cast<const char*>(mark) - buffer.get()) : got;
    return kOk;
  }

  // Brings the next byte of text into view, settling an LF left over from a CR and noting
  // where the text ends.
  int Settle() {
    while (true) {
      if (textEnded) return kOk;
      if (int result = Fill()) return result;
      if (start == end) {
        textEnded = true;
        return kOk;
      }
      if (markInBuffer && start == endOfText) {
        textEnded = true;
        return kOk;
      }
      if (skipLineFeed) {
        skipLineFeed = false;
        if (buffer[start] == '\n') {
          ++start;
          continue;
        }
      }
      return kOk;
    }
  }

  int FlushBuffer() {
    if (end == 0) return kOk;
    size_t size = end;
    end = 0;
    // What the disk did not take is dropped: the error goes to the caller, and the file stays
    // usable for what follows.
    return internal::WriteAll(fd, buffer.get(), size);
  }

  int Append(const char* data, size_t size) {
    if (end + size <= kBufferSize) {
      std::memcpy(buffer.get() + end, data, size);
      end += size;
      return kOk;
    }
    if (int result = FlushBuffer()) return result;
    if (size >= kBufferSize) return internal::WriteAll(fd, data, size);
    std::memcpy(buffer.get(), data, size);
    end = size;
    return kOk;
  }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}

TextFile::~TextFile() {
  if (impl_->mode == Impl::Mode::kWrite) impl_->FlushBuffer();
  if (impl_->fd >= 0) close(impl_->fd);
}

int TextFile::OpenRead(std::string_view path) {
  if (int fault = CheckFault(FaultOp::kOpen)) return fault;
  if (IsOpen()) Close();
  impl_->path = path;
  int fd = -1;
  if (int result = internal::OpenFile(path, O_RDONLY, &fd)) return result;
  impl_->EnsureBuffer();
  impl_->fd = fd;
  impl_->mode = Impl::Mode::kRead;
  return kOk;
}

int TextFile::Create(std::string_view path, CreateMode mode, int permissions) {
  if (int fault = CheckFault(FaultOp::kCreate)) return fault;
  if (IsOpen()) Close();
  impl_->path = path;
  int fd = -1;
  if (int result = internal::CreateFile(path, mode, permissions, &fd)) return result;
  impl_->EnsureBuffer();
  impl_->fd = fd;
  impl_->mode = Impl::Mode::kWrite;
  return kOk;
}

int TextFile::OpenAppend(std::string_view path) {
  if (int fault = CheckFault(FaultOp::kOpen)) return fault;
  if (IsOpen()) Close();
  impl_->path = path;
  int fd = -1;
  if (int result = internal::OpenFile(path, O_RDWR, &fd)) return result;

  // An editor's end-of-text mark would hide whatever is appended after it.
  struct stat status;
  if (fstat(fd, &status) != 0) {
    int error = errno;
    close(fd);
    return DosErrorFromErrno(error, IoDirection::kRead);
  }
  off_t size = status.st_size;
  off_t window =
      size < static_cast<off_t>(kAppendCutWindow) ? size : static_cast<off_t>(kAppendCutWindow);
  char tail[kAppendCutWindow];
  size_t got = 0;
  while (got < static_cast<size_t>(window)) {
    ssize_t count = pread(fd, tail + got, static_cast<size_t>(window) - got,
                          size - window + static_cast<off_t>(got));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      int error = count < 0 ? DosErrorFromErrno(errno, IoDirection::kRead) : kDiskRead;
      close(fd);
      return error;
    }
    got += static_cast<size_t>(count);
  }
  const void* mark = std::memchr(tail, kEndOfText, got);
  off_t writeAt = size;
  if (mark != nullptr) {
    writeAt = size - window + (static_cast<const char*>(mark) - tail);
    if (ftruncate(fd, writeAt) != 0) {
      int error = errno;
      close(fd);
      return DosErrorFromErrno(error, IoDirection::kWrite);
    }
  }
  if (lseek(fd, writeAt, SEEK_SET) < 0) {
    int error = errno;
    close(fd);
    return DosErrorFromErrno(error, IoDirection::kWrite);
  }
  impl_->EnsureBuffer();
  impl_->fd = fd;
  impl_->mode = Impl::Mode::kWrite;
  return kOk;
}

int TextFile::ReadLine(std::string* line) {
  line->clear();
  if (int fault = internal::CheckFaultQuickly(FaultOp::kRead)) return fault;
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::kRead)
    return f.mode == Impl::Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;

  // Most lines lie whole in the buffer, just after the line before.
  bool settled = f.start < f.end && !f.skipLineFeed && !f.textEnded &&
                 !(f.markInBuffer && f.start == f.endOfText);
  if (!settled) {
    if (int result = f.Settle()) return result;
    if (f.textEnded) return kOk;
  }
  while (true) {
    const char* data = f.buffer.get();
    const void* found = std::memchr(data + f.start, '\r', f.endOfText - f.start);
    size_t stop = found == nullptr ? f.endOfText
                                   : static_cast<size_t>(static_cast<const char*>(found) - data);
    if (line->size() < kMaxLine) {
      size_t take = stop - f.start;
      if (take > kMaxLine - line->size()) take = kMaxLine - line->size();
      AppendToLine(line, data + f.start, take);
    }
    if (found != nullptr) {
      f.start = stop + 1;
      if (f.start == f.end) {
        f.skipLineFeed = true;
      } else if (data[f.start] == '\n') {
        ++f.start;
      }
      return kOk;
    }
    // The line goes on in the next buffer, or the text ends here.
    f.start = stop;
    if (int result = f.Settle()) return result;
    if (f.textEnded) return kOk;
  }
}

int TextFile::AtEof(bool* eof) {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::kRead) {
    *eof = true;
    return f.mode == Impl::Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;
  }
  int result = f.Settle();
  *eof = f.textEnded;
  return result;
}

int TextFile::WriteLine(std::string_view line) {
  if (int fault = internal::CheckFaultQuickly(FaultOp::kWrite)) return fault;
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::kWrite)
    return f.mode == Impl::Mode::kClosed ? kFileNotOpen : kFileNotOpenForOutput;
  if (f.end + line.size() + 2 <= kBufferSize) {
    char* out = f.buffer.get() + f.end;
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    f.end += line.size() + 2;
    return kOk;
  }
  if (int result = f.Append(line.data(), line.size())) return result;
  return f.Append("\r\n", 2);
}

int TextFile::Write(std::string_view text) {
  if (int fault = internal::CheckFaultQuickly(FaultOp::kWrite)) return fault;
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::kWrite)
    return f.mode == Impl::Mode::kClosed ? kFileNotOpen : kFileNotOpenForOutput;
  return f.Append(text.data(), text.size());
}

int TextFile::Flush() {
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::kClosed) return kFileNotOpen;
  if (f.mode == Impl::Mode::kRead) return kOk;
  return f.FlushBuffer();
}

int TextFile::Sync() {
  if (int fault = CheckFault(FaultOp::kSync)) return fault;
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::kClosed) return kFileNotOpen;
  if (f.mode == Impl::Mode::kWrite) {
    if (int result = f.FlushBuffer()) return result;
  }
  if (fsync(f.fd) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

int TextFile::Close() {
  int fault = CheckFault(FaultOp::kClose);
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::kClosed) return fault != 0 ? fault : kFileNotOpen;
  int result = kOk;
  if (f.mode == Impl::Mode::kWrite) result = f.FlushBuffer();
  int closed = internal::CloseFile(f.fd);
  if (result == kOk) result = closed;
  f.Reset();
  return fault != 0 ? fault : result;
}

bool TextFile::IsOpen() const { return impl_->mode != Impl::Mode::kClosed; }

const std::string& TextFile::path() const { return impl_->path; }

}  // namespace platform
