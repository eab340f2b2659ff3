/*
 * Reads a database file whole and replaces it whole, and puts failures into words. ReadDatabase
 * translates the path once and hands back the host form, which the caller passes on to
 * ReplaceDatabase. Error numbers travel as plain ints: platform/ numbers as they come, and two
 * negative ones for the cases that those do not cover. SystemWords turns them into text for both
 * reading and writing.
 */
#include "tarnodb/database_file.h"

#include <cerrno>
#include <cstring>

#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "tarnodb/report.h"

namespace tarnodb {
namespace {

// tarnodb speaks to a POSIX user: a DOS error number in the words the system has for the
// fault that stands behind it.
std::string SystemWords(int error) {
  switch (error) {
    case kIsDirectory:
      return std::strerror(EISDIR);
    case platform::kFileNotFound:
    case platform::kPathNotFound:
      return std::strerror(ENOENT);
    case platform::kTooManyOpenFiles:
      return std::strerror(EMFILE);
    case platform::kAccessDenied:
      return std::strerror(EACCES);
    case platform::kInvalidHandle:
      return std::strerror(EBADF);
    case platform::kNotEnoughMemory:
      return std::strerror(ENOMEM);
    case platform::kNotSameDevice:
      return std::strerror(EXDEV);
    case platform::kDiskWrite:
      return std::strerror(ENOSPC);
    case platform::kWriteProtected:
      return std::strerror(EROFS);
    default:
      return std::strerror(EIO);
  }
}

}  // namespace

int ReadDatabase(const std::string& path, std::string* hostPath, std::string* bytes) {
  // Cleared first, so that an early return does not leave the caller's old contents in place.
  bytes->clear();
  if (platform::ToHostPath(path, hostPath) != platform::kOk) return kDriveNotListed;
  // platform/ refuses to open a directory, as DOS does; the user is told what stands there.
  if (platform::IsValidDirectory(*hostPath)) return kIsDirectory;
  return platform::ReadWholeFile(*hostPath, bytes);
}

bool IsMissing(int error) {
  return error == platform::kFileNotFound || error == platform::kPathNotFound;
}

std::string Describe(int error, const std::string& path) {
  if (error == kDriveNotListed) {
    return "the drive of " + path + " is not in DOS_DRIVES (now \"" +
           platform::HostEnvironmentValue("DOS_DRIVES") + "\")";
  }
  return path + ": " + SystemWords(error);
}

bool ReplaceDatabase(const std::string& hostPath, const std::string& bytes, Report* report) {
  int permissions = 0644;
  // When there is no file to take the mode from, 0644 is set again, whatever the failed call left
  // in the variable.
  if (platform::FilePermissions(hostPath, &permissions) != platform::kOk) permissions = 0644;
  platform::BinaryFile file;
  std::string temporary;
  // Beside the target means in the same directory, so the rename at the end need not cross file
  // systems.
  int error = file.CreateTemporaryBeside(hostPath, permissions, &temporary);
  if (error != platform::kOk) {
    report->Problem("cannot write beside " + hostPath + ": " + SystemWords(error));
    return false;
  }
  error = file.Write(bytes.data(), bytes.size());
  if (error == platform::kOk) error = file.Sync();
  // Close runs even after a failed write or sync, but its own error counts only when nothing
  // failed earlier: the first error is the one reported. The rename comes last and only after a
  // clean close, so up to then the old file is untouched.
  const int closed = file.Close();
  if (error == platform::kOk) error = closed;
  if (error == platform::kOk) error = platform::RenameFile(temporary, hostPath);
  if (error != platform::kOk) {
    platform::DeleteFile(temporary);
    report->Problem("cannot write " + hostPath + ": " + SystemWords(error));
    return false;
  }
  return true;
}

}  // namespace tarnodb
