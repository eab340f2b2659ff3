#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/internal.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kMaxLine = 255;
constexpr char kEndOfText = 0x1A;
constexpr size_t kAppendCutWindow = 128;
// A line gathered beyond this is given back at the next read, so that one huge line does not
// hold its memory for the rest of the file.
constexpr size_t kLongLineKept = 1 << 20;

// The bytes that may follow a 0x1A that ends the text, under strayEofIsText.
bool MayTrailEnd(char c) { return c == kEndOfText || c == '\r' || c == '\n'; }

// The index of the first of `size` bytes at `data` that is `one` or `other`, or `size`.
size_t FindEitherBytePlainly(const char* data, size_t size, char one, char other) {
  size_t at = 0;
#ifdef __SSE2__
  const __m128i ones = _mm_set1_epi8(one);
  const __m128i others = _mm_set1_epi8(other);
  for (; at + 16 <= size; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, ones), _mm_cmpeq_epi8(bytes, others))));
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == one || data[at] == other) return at;
  }
  return size;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, 64 bytes a step, for processors with AVX2 (most since 2013).
[[gnu::target("avx2")]] size_t FindEitherByteWide(const char* data, size_t size, char one,
                                                  char other) {
  const __m256i ones = _mm256_set1_epi8(one);
  const __m256i others = _mm256_set1_epi8(other);
  size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
    const uint32_t lowHits = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, ones), _mm256_cmpeq_epi8(low, others))));
    const uint32_t highHits = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(high, ones), _mm256_cmpeq_epi8(high, others))));
    const uint64_t mask = lowHits | static_cast<uint64_t>(highHits) << 32;
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctzll(mask));
  }
  return at + FindEitherBytePlainly(data + at, size - at, one, other);
}

size_t FindEitherByte(const char* data, size_t size, char one, char other) {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide ? FindEitherByteWide(data, size, one, other)
              : FindEitherBytePlainly(data, size, one, other);
}
#else
size_t FindEitherByte(const char* data, size_t size, char one, char other) {
  return FindEitherBytePlainly(data, size, one, other);
}
#endif

}  // namespace

struct TextFile::Impl {
  enum class Mode { kClosed, kRead, kWrite };

  Mode mode = Mode::kClosed;
  int fd = -1;
  std::string path;
  std::unique_ptr<char[]> buffer;
  size_t start = 0;  // reading: the next byte; writing: unused
  size_t end = 0;    // reading: bytes in the buffer; writing: bytes waiting to go out
  // Reading: where the text of the buffer stops: its first 0x1A, or its end. Whenever `start`
  // lies before it, the file is open for reading and the byte at `start` is the next byte of
  // text, nothing left to settle: the test that lets most lines skip Settle.
  size_t endOfText = 0;
  bool markInBuffer = false;
  bool dataEnded = false;     // read() has reported the end of the file
  bool textEnded = false;     // a 0x1A or the end of the data has been reached
  bool skipLineFeed = false;  // a CR ended the buffer; an LF that starts the next belongs to it
  std::string longLine;       // reading: a line that runs on past the text of the buffer
  uint64_t readOffset = 0;    // reading: the file offset right after the buffer's bytes
  // Reading with strayEofIsText: the offset of a byte that is none of 0x1A, CR and LF, found
  // by reading ahead; every 0x1A before it is text. 0 when none is known.
  uint64_t textKnownUntil = 0;
  // Kept across opens: they belong to what the file is, not to one opening of it.
  bool lineFeedEnds = false;
  bool splitLongLines = false;
  bool keepLongLines = false;
  bool strayEofIsText = false;
  off_t appendStart = -1;  // writing after OpenAppend: the length before anything was appended
  // How much of the buffer has ever held data. A file's text may be a secret (KELVO.CFG's
  // PASS=): that much is wiped when the file goes.
  size_t touched = 0;

  ~Impl() {
    if (buffer) explicit_bzero(buffer.get(), touched);
    explicit_bzero(longLine.data(), longLine.capacity());
  }

  void Touched(size_t bytes) {
    if (bytes > touched) touched = bytes;
  }

  void Reset() {
    mode = Mode::kClosed;
    fd = -1;
    ResetReading();
    appendStart = -1;
  }

  void ResetReading() {
    start = end = endOfText = 0;
    markInBuffer = dataEnded = textEnded = skipLineFeed = false;
    readOffset = textKnownUntil = 0;
  }

  // The first line end among `count` bytes from `from`: a CR, or with `lineFeedEnds` a CR
  // or an LF. Null when there is none.
  const char* FindLineEnd(const char* from, size_t count) const {
    if (!lineFeedEnds) return static_cast<const char*>(std::memchr(from, '\r', count));
    const size_t at = FindEitherByte(from, count, '\r', '\n');
    return at < count ? from + at : nullptr;
  }

  bool IsLineEnd(char c) const { return c == '\r' || (lineFeedEnds && c == '\n'); }

  void EnsureBuffer() {
    // Not zeroed: every byte is written before it is read, and the pages a small file never
    // reaches are never touched.
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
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
    Touched(got);
    start = 0;
    end = got;
    readOffset += got;
    if (got == 0) {
      dataEnded = true;
      endOfText = 0;
      markInBuffer = false;
      return kOk;
    }
    if (strayEofIsText) return FindFinalMark();
    const void* mark = std::memchr(buffer.get(), kEndOfText, got);
    markInBuffer = mark != nullptr;
    endOfText =
        markInBuffer ? static_cast<size_t>(static_cast<const char*>(mark) - buffer.get()) : got;
    return kOk;
  }

  // Under strayEofIsText, after a fill: the 0x1A of the buffer that ends the text, the first
  // one that only 0x1A, CR and LF bytes follow to the end of the file. Within the buffer only
  // the first after its last other byte can be; whether the file goes on with other bytes is
  // read ahead, once for each stretch of such bytes.
  [[gnu::noinline]] int FindFinalMark() {
    markInBuffer = false;
    endOfText = end;
    size_t tail = end;
    while (tail > 0 && MayTrailEnd(buffer[tail - 1])) --tail;
    const void* mark = std::memchr(buffer.get() + tail, kEndOfText, end - tail);
    if (mark == nullptr) return kOk;
    const size_t at = static_cast<size_t>(static_cast<const char*>(mark) - buffer.get());
    if (readOffset - end + at < textKnownUntil) return kOk;
    char ahead[4096];
    for (uint64_t offset = readOffset;;) {
      ssize_t count;
      do {
        count = pread(fd, ahead, sizeof ahead, static_cast<off_t>(offset));
      } while (count < 0 && errno == EINTR);
      if (count < 0) return DosErrorFromErrno(errno, IoDirection::kRead);
      if (count == 0) break;
      for (ssize_t i = 0; i < count; ++i) {
        if (!MayTrailEnd(ahead[i])) {
          textKnownUntil = offset + static_cast<uint64_t>(i);
          return kOk;
        }
      }
      offset += static_cast<uint64_t>(count);
    }
    markInBuffer = true;
    endOfText = at;
    return kOk;
  }

  // Brings the next byte of text into view, settling an LF left over from a CR and noting
  // where the text ends. Out of line, like the other slow paths of reading, so that the
  // common path of a read saves no registers.
  [[gnu::noinline]] int Settle() {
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

  // Past the line end at `cr`: a CR, and an LF right after it, which belongs to the line end
  // (an LF that may start the next fill is left to Settle); or an LF alone.
  void SkipLineEnd(size_t cr) {
    start = cr + 1;
    if (buffer[cr] == '\n') return;
    if (start == end) {
      skipLineFeed = true;
    } else if (buffer[start] == '\n') {
      ++start;
    }
  }

  // Views the line at `start` when its CR lies within the buffer's text, and reads past it.
  // Expects the text settled and not ended.
  bool ViewWholeLine(std::string_view* line) {
    const char* from = buffer.get() + start;
    const char* found = FindLineEnd(from, endOfText - start);
    if (found == nullptr) return false;
    size_t length = static_cast<size_t>(found - from);
    if (length > kMaxLine && !keepLongLines) {
      if (splitLongLines) {
        *line = std::string_view(from, kMaxLine);
        start += kMaxLine;
        return true;
      }
      *line = std::string_view(from, kMaxLine);
    } else {
      *line = std::string_view(from, length);
    }
    SkipLineEnd(start + length);
    return true;
  }

  // A line read where the text is not settled, or where the line runs on past the text of the
  // buffer: into the next fill, or to the end of the text. With `keep` false the line is read
  // past as a read would take it, without gathering it (`*line` then views nothing useful).
  [[gnu::noinline]] int ReadLineSlowly(std::string_view* line, bool keep = true) {
    if (mode != Mode::kRead) return mode == Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;
    if (int result = Settle()) return result;
    if (textEnded || ViewWholeLine(line)) return kOk;
    if (longLine.capacity() > kLongLineKept) std::string().swap(longLine);
    longLine.clear();
    const size_t room = keepLongLines ? SIZE_MAX : kMaxLine;
    const bool split = splitLongLines && !keepLongLines;
    size_t length = 0;  // of the line so far, gathered or not
    while (true) {
      const char* data = buffer.get();
      const char* found = FindLineEnd(data + start, endOfText - start);
      size_t stop = found == nullptr ? endOfText : static_cast<size_t>(found - data);
      size_t take = stop - start;
      if (take > room - length) take = room - length;
      if (keep) longLine.append(data + start, take);
      length += take;
      if (split && length == kMaxLine && start + take < stop) {
        // The rest of the line is the next line read.
        start += take;
        break;
      }
      if (found != nullptr) {
        SkipLineEnd(stop);
        break;
      }
      start = stop;
      if (int result = Settle()) return result;
      if (textEnded) break;
      if (split && length == kMaxLine) {
        // Full; a line end that follows right here is this line's, not an empty line.
        if (IsLineEnd(buffer[start])) SkipLineEnd(start);
        break;
      }
    }
    *line = longLine;
    return kOk;
  }

  // The first byte of the buffer's text at or after `from` that is `one` or `other`, or
  // endOfText: one pass over the bytes for both.
  size_t FindEither(char one, char other, size_t from) const {
    return from + FindEitherByte(buffer.get() + from, endOfText - from, one, other);
  }

  // Whether the byte at `at` begins a line, given that the one at `start` does (before `at`).
  bool StartsLine(size_t at) const {
    const char before = buffer[at - 1];
    if (lineFeedEnds) return before == '\r' || before == '\n';
    return before == '\r' || (before == '\n' && at - 1 > start && buffer[at - 2] == '\r');
  }

  // The last line end within the buffer's text at or after `start`, or null.
  const char* FindLastLineEnd() const {
    const char* from = buffer.get() + start;
    const size_t count = endOfText - start;
    const char* cr = static_cast<const char*>(memrchr(from, '\r', count));
    if (!lineFeedEnds) return cr;
    const char* lf = static_cast<const char*>(memrchr(from, '\n', count));
    return cr == nullptr || (lf != nullptr && lf > cr) ? lf : cr;
  }

  // See TextFile::SkipToLineStartingWith.
  int SkipToLine(std::string_view firsts, std::string_view* line, bool* found) {
    *found = false;
    if (mode != Mode::kRead) return mode == Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;
    auto isFirst = [firsts](char c) { return firsts.find(c) != std::string_view::npos; };
    if ((splitLongLines && !keepLongLines) || firsts.empty() || firsts.size() > 2) {
      // Lines read in pieces, or bytes the search does not take: line by line.
      for (;;) {
        if (int result = Settle()) return result;
        if (textEnded) return kOk;
        if (isFirst(buffer[start])) {
          std::string_view read;
          if (!ViewWholeLine(&read)) {
            if (int result = ReadLineSlowly(&read)) return result;
          }
          *line = read;
          *found = true;
          return kOk;
        }
        std::string_view skipped;
        if (!ViewWholeLine(&skipped)) {
          if (int result = ReadLineSlowly(&skipped, /*keep=*/false)) return result;
        }
      }
    }
    const char one = firsts.front(), other = firsts.back();
    for (;;) {
      if (start >= endOfText) {
        if (int result = Settle()) return result;
        if (textEnded) return kOk;
      }
      // `start` begins a line, and the text is settled.
      if (buffer[start] == one || buffer[start] == other) {
        *found = true;
        return ViewWholeLine(line) ? kOk : ReadLineSlowly(line);
      }
      // The nearest byte of `firsts` that begins a line, within the buffer's text.
      size_t next = FindEither(one, other, start + 1);
      while (next < endOfText && !StartsLine(next)) next = FindEither(one, other, next + 1);
      if (next < endOfText) {
        start = next;
        continue;
      }
      // None: on to the last line that begins in the buffer, or through the line that runs
      // on past it.
      const char* lastEnd = FindLastLineEnd();
      if (lastEnd != nullptr) {
        SkipLineEnd(static_cast<size_t>(lastEnd - buffer.get()));
        continue;
      }
      std::string_view skipped;
      if (int result = ReadLineSlowly(&skipped, /*keep=*/false)) return result;
    }
  }

  [[gnu::noinline]] int AtEofSlowly(bool* eof) {
    if (mode != Mode::kRead) {
      *eof = true;
      return mode == Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;
    }
    int result = Settle();
    *eof = textEnded;
    return result;
  }

  int FlushBuffer() {
    if (end == 0) return kOk;
    size_t size = end;
    Touched(size);
    end = 0;
    // What the disk did not take is dropped: the error goes to the caller, and the file stays
    // usable for what follows.
    return WriteAll(fd, buffer.get(), size);
  }

  int Append(const char* data, size_t size) {
    if (end + size <= kBufferSize) {
      std::memcpy(buffer.get() + end, data, size);
      end += size;
      return kOk;
    }
    if (int result = FlushBuffer()) return result;
    if (size >= kBufferSize) return WriteAll(fd, data, size);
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

int TextFile::OpenRead(std::string_view path, ReadCheck check) {
  if (int fault = CheckFault(FaultOp::kOpen)) return fault;
  if (IsOpen()) Close();
  impl_->path = path;
  int fd = -1;
  if (int result = internal::OpenFile(path, O_RDONLY, &fd, check)) return result;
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
  impl_->appendStart = writeAt;
  return kOk;
}

int TextFile::DiscardAppended() {
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::kClosed) return kFileNotOpen;
  if (f.mode != Impl::Mode::kWrite || f.appendStart < 0) return kFileNotOpenForOutput;
  f.Touched(f.end);
  f.end = 0;
  int result;
  do {
    result = ftruncate(f.fd, f.appendStart);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  if (lseek(f.fd, f.appendStart, SEEK_SET) < 0)
    return DosErrorFromErrno(errno, IoDirection::kWrite);
  return kOk;
}

void TextFile::SetLineRules(LineRules rules) {
  impl_->lineFeedEnds = rules.lineFeedEnds;
  impl_->splitLongLines = rules.splitLongLines;
  impl_->keepLongLines = rules.keepLongLines;
  impl_->strayEofIsText = rules.strayEofIsText;
}

int TextFile::ReadLine(std::string* line) {
  std::string_view view;
  int result = ReadLineView(&view);
  line->assign(view);
  return result;
}

int TextFile::ReadLineView(std::string_view* line) {
  *line = {};
  if (int fault = internal::CheckFaultQuickly(FaultOp::kRead)) return fault;
  Impl& f = *impl_;
  // Most lines lie whole in the buffer, the text before them settled.
  if (f.start < f.endOfText && f.ViewWholeLine(line)) return kOk;
  return f.ReadLineSlowly(line);
}

int TextFile::SkipToLineStartingWith(std::string_view firsts, std::string_view* line,
                                     bool* found) {
  *line = {};
  if (int fault = internal::CheckFaultQuickly(FaultOp::kRead)) return fault;
  int result = impl_->SkipToLine(firsts, line, found);
  if (result != 0) *line = {};
  return result;
}

int TextFile::Rewind() {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::kRead)
    return f.mode == Impl::Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput;
  if (lseek(f.fd, 0, SEEK_SET) < 0) return DosErrorFromErrno(errno, IoDirection::kRead);
  f.ResetReading();
  return kOk;
}

int TextFile::AtEof(bool* eof) {
  Impl& f = *impl_;
  if (f.start < f.endOfText) {
    *eof = false;
    return kOk;
  }
  return f.AtEofSlowly(eof);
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

int TextFile::Identity(FileIdentity* identity) const {
  if (impl_->mode == Impl::Mode::kClosed) return kFileNotOpen;
  return internal::IdentifyDescriptor(impl_->fd, identity);
}

bool TextFile::IsOpen() const { return impl_->mode != Impl::Mode::kClosed; }

const std::string& TextFile::path() const { return impl_->path; }

}  // namespace platform
