#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

// What every fuzz target shares: a failed invariant aborts with its reason (libFuzzer then
// keeps the input as a crash), a scratch directory of the process's own, whole files.

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, ...)                                                    \
  do {                                                                                \
    if (!(condition)) {                                                               \
      fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      fprintf(stderr, __VA_ARGS__);                                                   \
      fprintf(stderr, "\n");                                                          \
      abort();                                                                        \
    }                                                                                 \
  } while (false)

namespace fuzz {

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// A directory for the process's files, removed when the process ends normally. In memory where
// there is /dev/shm: a disk file truncated and written again is flushed on close, which would
// make the file targets a hundred times slower.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = getenv("KD_FUZZ_SCRATCH");
    if (base == nullptr || *base == 0) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kdfuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    static std::string removeAtExit;
    removeAtExit = pattern;
    atexit([] { nftw(removeAtExit.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); });
    return pattern;
  }();
  return dir;
}

inline std::string ScratchPath(std::string_view name) {
  return ScratchDir() + "/" + std::string(name);
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  unlink(path.c_str());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) abort();
}

inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes printable in a failure report.
inline std::string Shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Standard error goes nowhere while one exists: the programs' message windows write a line
// there when unattended, which would drown the fuzzer's own report.
class QuietStderr {
 public:
  QuietStderr() {
    fflush(stderr);
    saved_ = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    close(null);
  }
  ~QuietStderr() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
