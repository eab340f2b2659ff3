/*
 * Implements the operations that work on files by path: delete, rename, link, copy, sync of a
 * directory, and queries about size, identity, permissions and time. Each converts its paths with
 * ToHostPath or leaves that to the internal open and create calls, makes the system call and turns
 * errno into a DOS error number, with kOk for success. The operations that tests can make fail ask
 * CheckFault before they act; the queries and TruncateFile do not. Results go out through
 * pointers, which are written only on success.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>

#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/internal.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Also the unit in which injected faults count a copy's reads and writes, so another size would
// shift which block an armed fault hits.
constexpr size_t kCopyBlock = 64 * 1024;

// For a call on two paths: a missing entry is the source's unless the source exists, when it
// can only be a directory on the way to the target.
int TwoPathError(int error, const std::string& source, const std::string& target) {
  if (error == ENOENT) {
    struct stat status;
    // lstat does not follow a link, so a dangling link still counts as an existing source.
    // Renaming an existing A to NODIR/B therefore gives 3 for the target's missing directory,
    // while a missing A in an existing directory gives 2.
    if (lstat(source.c_str(), &status) == 0)
      return DosErrorFromErrno(error, IoDirection::kOther, target);
  }
  return DosErrorFromErrno(error, IoDirection::kOther, source);
}

// The change time is kept beside the modification time because a program can set the latter back
// at will, while setting it moves the former.
FileIdentity IdentityFromStatus(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.inode = static_cast<uint64_t>(status.st_ino);
  identity.size = static_cast<uint64_t>(status.st_size);
  identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
  identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
  identity.changedSeconds = static_cast<int64_t>(status.st_ctim.tv_sec);
  identity.changedNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec);
  return identity;
}

// A group whose write permission lets nobody but `user` in: it lists no other member, and no
// other user has it as primary group. An unknown group could be anyone's.
bool IsUsersOwnGroup(gid_t gid, uid_t user) {
  const struct group* entry = getgrgid(gid);
  if (entry == nullptr) return false;
  const struct passwd* self = getpwuid(user);
  const std::string name = self != nullptr ? self->pw_name : "";
  for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    // Without an account name for `user`, no listed member can be recognised as that user, so any
    // member at all makes the group foreign.
    if (name.empty() || name != *member) return false;
  }
  bool own = true;
  // Primary groups appear only in the accounts, not in the group's member list, so all accounts
  // are walked. The walk starts from the first entry and leaves the loop by break, not return, so
  // that endpwent is reached.
  setpwent();
  while (const struct passwd* other = getpwent()) {
    if (other->pw_gid == gid && other->pw_uid != user) {
      own = false;
      break;
    }
  }
  endpwent();
  return own;
}

}  // namespace

namespace internal {

int IdentifyDescriptor(int fd, FileIdentity* identity) {
  struct stat status;
  if (fstat(fd, &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther);
  *identity = IdentityFromStatus(status);
  return kOk;
}

}  // namespace internal

int DeleteFile(std::string_view path) {
  if (int fault = CheckFault(FaultOp::kDelete)) return fault;
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  if (unlink(host.c_str()) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  return kOk;
}

// rename replaces an existing target in one step, so the target name refers to either the old file
// or the new one, never to nothing.
int RenameFile(std::string_view from, std::string_view to) {
  if (int fault = CheckFault(FaultOp::kRename)) return fault;
  std::string hostFrom, hostTo;
  if (int result = ToHostPath(from, &hostFrom)) return result;
  if (int result = ToHostPath(to, &hostTo)) return result;
  if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return TwoPathError(errno, hostFrom, hostTo);
  return kOk;
}

// Unlike rename, link refuses a name that is already taken; EEXIST comes back as kAccessDenied, so
// success means that this call made the name.
int LinkFile(std::string_view existing, std::string_view newName) {
  if (int fault = CheckFault(FaultOp::kLink)) return fault;
  std::string hostExisting, hostNew;
  if (int result = ToHostPath(existing, &hostExisting)) return result;
  if (int result = ToHostPath(newName, &hostNew)) return result;
  if (link(hostExisting.c_str(), hostNew.c_str()) != 0) {
    return TwoPathError(errno, hostExisting, hostNew);
  }
  return kOk;
}

// Copies block by block, syncs the copy before closing it and removes it after a failure. The
// first error is the one returned.
int CopyFileSynced(std::string_view from, std::string_view to) {
  if (int fault = CheckFault(FaultOp::kOpen)) return fault;
  int source = -1;
  if (int result = internal::OpenFile(from, O_RDONLY, &source)) return result;
  struct stat status;
  if (fstat(source, &status) != 0) {
    // Saved first, because close may itself change errno.
    int error = errno;
    close(source);
    return DosErrorFromErrno(error, IoDirection::kRead);
  }

  int target = -1;
  int result = CheckFault(FaultOp::kCreate);
  // The copy is as private as the original.
  if (result == kOk) {
    // Made anew, never through a link planted under the name.
    result = internal::CreateFile(to, CreateMode::kFreshPrivate,
                                  static_cast<int>(status.st_mode & 07777), &target);
  }
  if (result != kOk) {
    close(source);
    return result;
  }

  std::unique_ptr<char[]> block = std::make_unique<char[]>(kCopyBlock);
  // The loop ends at the first error or at a read that gets nothing. That last read also asks
  // CheckFault, so an empty file costs one kRead and no kWrite.
  while (result == kOk) {
    size_t got = 0;
    result = CheckFault(FaultOp::kRead);
    if (result == kOk) result = internal::ReadUpTo(source, block.get(), kCopyBlock, &got);
    if (result != kOk || got == 0) break;
    result = CheckFault(FaultOp::kWrite);
    if (result == kOk) result = WriteAll(target, block.get(), got);
  }
  if (result == kOk) result = CheckFault(FaultOp::kSync);
  if (result == kOk && fsync(target) != 0) result = DosErrorFromErrno(errno, IoDirection::kWrite);
  // The fault is asked for before closing but does not prevent it, so the descriptor is released
  // on every path. A close error counts only if nothing failed earlier.
  int closeFault = CheckFault(FaultOp::kClose);
  int closed = internal::CloseFile(target);
  if (result == kOk) result = closeFault != kOk ? closeFault : closed;
  close(source);

  if (result != kOk) {
    // A partial copy must never pass for a whole one.
    std::string host;
    // Reached only after this call created the target; when opening or creating fails, the
    // function has already returned and removes nothing.
    if (ToHostPath(to, &host) == kOk) unlink(host.c_str());
  }
  return result;
}

// A new or renamed entry lives in its directory, so syncing the file alone need not make its name
// survive a crash.
int SyncDirectoryOf(std::string_view path) {
  if (int fault = CheckFault(FaultOp::kSync)) return fault;
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  const std::string directory = DirectoryPart(host);
  // A bare file name has no directory part and lies in the current directory.
  const char* name = directory.empty() ? "." : directory.c_str();
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, IoDirection::kOther, name);
  int result = kOk;
  // Some file systems cannot sync a directory and say so with EINVAL; nothing more can be done.
  if (fsync(fd) != 0 && errno != EINVAL) result = DosErrorFromErrno(errno, IoDirection::kWrite);
  close(fd);
  return result;
}

int StatEntry(std::string_view path, EntryStatus* status) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat entry;
  if (stat(host.c_str(), &entry) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  status->regularFile = S_ISREG(entry.st_mode);
  // For a directory or device st_size is no count of readable bytes, so 0 is reported.
  status->size = status->regularFile ? static_cast<uint64_t>(entry.st_size) : 0;
  return kOk;
}

int IdentifyFile(std::string_view path, FileIdentity* identity) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  *identity = IdentityFromStatus(status);
  return kOk;
}

int TruncateFile(std::string_view path, uint64_t length) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  // Only ever shortens: truncate would extend a shorter file with zero bytes, so a file of 10
  // bytes with `length` 20 is left as it is.
  if (static_cast<uint64_t>(status.st_size) <= length) return kOk;
  if (truncate(host.c_str(), static_cast<off_t>(length)) != 0) {
    return DosErrorFromErrno(errno, IoDirection::kWrite, host);
  }
  return kOk;
}

int FilePermissions(std::string_view path, int* permissions) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  *permissions = static_cast<int>(status.st_mode & 07777);
  return kOk;
}

int FileAccessByOthers(std::string_view path, FileAccess* access) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  // Group permission bits count against the file only when the group may let in someone besides
  // the effective user.
  const bool ownGroup = IsUsersOwnGroup(status.st_gid, geteuid());
  // A foreign owner counts whatever the mode says, since an owner can always grant himself write
  // permission. Root is exempt, as it can change any file anyway.
  access->othersCanChange = (status.st_mode & S_IWOTH) != 0 ||
                            ((status.st_mode & S_IWGRP) != 0 && !ownGroup) ||
                            (status.st_uid != geteuid() && status.st_uid != 0);
  access->othersCanRead =
      (status.st_mode & S_IROTH) != 0 || ((status.st_mode & S_IRGRP) != 0 && !ownGroup);
  return kOk;
}

int FileTimeStamp(std::string_view path, uint32_t* stamp) {
  std::string host;
  if (int result = ToHostPath(path, &host)) return result;
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return DosErrorFromErrno(errno, IoDirection::kOther, host);
  time_t when = status.st_mtime;
  struct tm local;
  // The packed form starts in 1980. Earlier or unconvertible times become 1 January 1980,
  // 0x00210000, with month and day 1 because both count from 1.
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    *stamp = (1u << 5 | 1u) << 16;
    return kOk;
  }
  if (local.tm_year > 80 + 127) {
    // The packed year ends with 2107.
    local.tm_year = 80 + 127;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    // Seconds are stored halved, so 58 gives 29, the last value of a normal minute.
    local.tm_sec = 58;
  }
  // Year since 1980 from bit 9, month from bit 5, day below. For 15 March 2024, 10:30:44, the date
  // is 44<<9 | 3<<5 | 15 = 0x586F and the time 10<<11 | 30<<5 | 22 = 0x53D6, together 0x586F53D6.
  // With the date in the upper half, later stamps compare greater as plain numbers.
  uint32_t date =
      static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  *stamp = date << 16 | time;
  return kOk;
}

}  // namespace platform
