#include "platform/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// DOS tells "file not found" (2) from "path not found" (3): the latter when a directory on
// the way to the file is missing.
bool DirectoryOnTheWayMissing(std::string_view hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string_view::npos) return false;
  std::string directory(hostPath.substr(0, slash));
  if (directory.empty()) return false;  // the root always exists
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return true;
  return !S_ISDIR(status.st_mode);
}

}  // namespace

int DosErrorFromErrno(int err, IoDirection direction, std::string_view hostPath) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return DirectoryOnTheWayMissing(hostPath) ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ELOOP:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return kWriteProtected;
    case EIO:
      return direction == IoDirection::kWrite ? kDiskWrite : kDiskRead;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWrite;
    default:
      return kAccessDenied;
  }
}

}  // namespace platform
