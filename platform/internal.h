#ifndef PLATFORM_INTERNAL_H_
#define PLATFORM_INTERNAL_H_

// What the pieces of this layer share among themselves; nothing outside platform/ includes it.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fault.h"
#include "platform/file_ops.h"
#include "platform/text_file.h"

namespace platform::internal {

// Opens the file at `path` (any form) with open(2) `flags` (O_CLOEXEC is added). A directory
// is refused with 5, as DOS refuses to open one, and so is whatever `check` does not accept
// (see ReadCheck). Returns 0 or a DOS error number; `*fd` is set only on success.
int OpenFile(std::string_view path, int flags, int* fd, ReadCheck check = ReadCheck::kAnyFile);

// Makes a file for writing as CreateMode says (see text_file.h). Returns 0 or a DOS error
// number; `*fd` is set only on success.
int CreateFile(std::string_view path, CreateMode mode, int permissions, int* fd);

// Reads up to `size` bytes, fewer only at the end of the file.
int ReadUpTo(int fd, char* data, size_t size, size_t* got);

// The identity of the file open at `fd` (see file_ops.h).
int IdentifyDescriptor(int fd, FileIdentity* identity);

// Closes the descriptor; the error of close(2), if any, as a DOS number.
int CloseFile(int fd);

// Owns one descriptor (-1: none) and closes it, errors ignored, when it goes or is reset.
class ScopedFd {
 public:
  ScopedFd() = default;
  ~ScopedFd() { Reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  // Closes the descriptor held, if any, and holds `fd` in its place.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Whether any fault is armed, process-wide as the faults are: read and write check it inline
// before calling CheckFault, which would otherwise cost a call for every line of a large file.
inline bool faultsArmed = false;

inline int CheckFaultQuickly(FaultOp op) { return faultsArmed ? CheckFault(op) : 0; }

// Keeps argv for ProgramPath, CommandTail and WipeCommandTailFrom.
void SetProgramArguments(int argc, char** argv);

}  // namespace platform::internal

#endif  // PLATFORM_INTERNAL_H_
