#ifndef PLATFORM_FILE_OPS_H_
#define PLATFORM_FILE_OPS_H_

#include <cstdint>
#include <string_view>

namespace platform {

// Operations on directory entries. Each acts on the entry that matched (ToHostPath), so a
// "tarmail.rep" on disk is the file TARMAIL.REP. Each returns 0 or a DOS error number.

// Removes the entry itself; a link is removed, never what it points to.
int DeleteFile(std::string_view path);
// Renames `from` to `to`, replacing an existing `to` (the entry that matched, so no twin is
// left beside it).
int RenameFile(std::string_view from, std::string_view to);
// Makes `newName` a second name of `existing` (a hard link).
int LinkFile(std::string_view existing, std::string_view newName);
// Copies the bytes of `from` into a new `to` (replacing it) and syncs `to` to disk.
int CopyFileSynced(std::string_view from, std::string_view to);
// Makes the directory that holds `path` durable (its renames and new entries).
int SyncDirectoryOf(std::string_view path);

// What stands at a path.
struct EntryStatus {
  bool regularFile = false;  // else a directory, a device or the like
  uint64_t size = 0;         // of a regular file
};
// The entry at `path`, links followed; 2 or 3 when there is none.
int StatEntry(std::string_view path, EntryStatus* status);

// What tells a file apart from another one put under its name, and from itself once written to
// or touched: its device and inode, its size, and its modification and change times to the
// nanosecond. Equal identities: the same file, unchanged as far as the system tells.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path`, links followed; 2 or 3 when there is none. TextFile's
// Identity gives that of a file it holds open, which a later look at the name may not be.
int IdentifyFile(std::string_view path, FileIdentity* identity);

// Cuts the file at `path` back to `length` bytes (nothing happens to a shorter one).
int TruncateFile(std::string_view path, uint64_t length);

// The file's mode bits (permissions only).
int FilePermissions(std::string_view path, int* permissions);

// Whether users other than the one running the program may change or read a file.
struct FileAccess {
  // Writable by others, or by a group with a member besides the user, or owned by another
  // user than the user or root.
  bool othersCanChange = false;
  // Readable by others, or by such a group.
  bool othersCanRead = false;
};
// The access to the file at `path`, links followed. A group is the user's own when it lists
// no member but the user and is no other user's primary group (the private group of each
// user, as Debian makes them). Returns 0 or a DOS error number.
int FileAccessByOthers(std::string_view path, FileAccess* access);

// The modification time in the DOS packed form, local time: date in the high 16 bits
// ((year-1980)<<9 | month<<5 | day), time in the low 16 ((hour<<11) | (minute<<5) | second/2).
// A time before 1980 counts as 1 January 1980, 00:00:00.
int FileTimeStamp(std::string_view path, uint32_t* stamp);

}  // namespace platform

#endif  // PLATFORM_FILE_OPS_H_
