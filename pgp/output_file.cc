/*
 * Reads, writes, compares and removes files by path, reporting failures as a Status that names the
 * path and the system's reason. Output is sorted by what already stands at the path: files, links
 * and free names go through a temporary file and a rename, while devices and FIFOs that are
 * accepted are opened and written in place. Both ways share WriteAll, and the early check shares
 * Classify with the real write, so the two refuse the same kinds of entry.
 */
#include "pgp/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgp {
namespace {

// The temporary file must be in the output's own directory, as rename cannot cross file systems.
// "MAIL.PGP" gives ".", "/x" gives "/" and "/a/b" gives "/a".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status Failure(const std::string& doing, const std::string& path, int error) {
  return Status::Error("cannot " + doing + " " + path + ": " + strerror(error));
}

}  // namespace

// One write may take only part of the data, so the loop goes on from what was accepted. Empty data
// makes no call at all. The descriptor stays open for the caller to close.
Status WriteAll(int fd, std::string_view data, const char* what) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = write(fd, data.data() + done, data.size() - done);
    // A signal arrived before anything was written; the same piece is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Failure("write", what, errno);
    // Taking zero for a full disk ends a loop that would otherwise never advance.
    if (put == 0) return Failure("write", what, ENOSPC);
    done += static_cast<size_t>(put);
  }
  return Status::Ok();
}

Status ReadWholeFile(const std::string& path, std::string* data) {
  data->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("open", path, errno);
  struct stat info;
  // A directory can be opened for reading, so the kind is checked on the open descriptor.
  if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    close(fd);
    return Status::Error("cannot read " + path + ": not a file");
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, since close may change errno.
      const int error = errno;
      close(fd);
      return Failure("read", path, error);
    }
    if (got == 0) break;
    // Appends by count, so zero bytes in the file are kept.
    data->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return Status::Ok();
}

Status ReplaceFile(const std::string& path, std::string_view data) {
  const std::string directory = DirectoryOf(path);
  std::string temporary = directory + "/.pgp-XXXXXX";
  // mkostemp creates the file exclusively with mode 0600.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Failure("create a file in", directory, errno);
  Status status = WriteAll(fd, data, path.c_str());
  // close may be the first to report a failed write. It runs whatever the status is, but an
  // earlier error is the one kept.
  if (close(fd) != 0 && status.ok()) status = Failure("write", path, errno);
  // rename swaps the name in one step, so a reader finds either the old entry or the complete new
  // one.
  if (status.ok() && rename(temporary.c_str(), path.c_str()) != 0) {
    status = Failure("write", path, errno);
  }
  if (!status.ok()) unlink(temporary.c_str());
  return status;
}

namespace {

// An existing entry that is neither a regular file nor a link and that pgp writes into as it
// is (`*writeInto`), or refuses (the reason).
Status Classify(const std::string& path, const struct stat& entry, bool* writeInto) {
  *writeInto = false;
  // The entry comes from lstat, so a link is seen as a link, whatever it points to.
  if (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)) return Status::Ok();
  const char* kind = S_ISDIR(entry.st_mode)    ? "a directory"
                     : S_ISBLK(entry.st_mode)  ? "a block device"
                     : S_ISSOCK(entry.st_mode) ? "a socket"
                     : S_ISFIFO(entry.st_mode) && entry.st_uid != geteuid()
                         ? "a FIFO of another user's"
                         : nullptr;
  // A null kind leaves entries such as a character device or a FIFO owned by the effective user.
  if (kind != nullptr) {
    return Status::Error("cannot write " + path + ": it is " + kind + ", not a file");
  }
  *writeInto = true;
  return Status::Ok();
}

}  // namespace

Status CheckOutputFile(const std::string& path) {
  struct stat entry;
  bool writeInto = false;
  // When lstat fails there is no entry to refuse; a path that cannot be written is reported by the
  // write itself.
  if (lstat(path.c_str(), &entry) != 0) return Status::Ok();
  return Classify(path, entry, &writeInto);
}

Status WriteOutputFile(const std::string& path, std::string_view data) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) return ReplaceFile(path, data);
  bool writeInto = false;
  Status refused = Classify(path, entry, &writeInto);
  if (!refused.ok()) return refused;
  if (!writeInto) return ReplaceFile(path, data);
  // O_NOFOLLOW: a link put there since is not followed.
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure("write", path, errno);
  struct stat opened;
  // Device and inode together identify a file, so this proves that the entry classified above is
  // the one now open.
  if (fstat(fd, &opened) != 0 || opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
    close(fd);
    return Status::Error("cannot write " + path + ": it changed while it was opened");
  }
  Status status = WriteAll(fd, data, path.c_str());
  if (close(fd) != 0 && status.ok()) status = Failure("write", path, errno);
  return status;
}

// stat follows links, so a link and its target count as the same file, as do two hard links. If
// either path cannot be looked up the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Status RemoveFile(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) {
    // ENOTDIR means that a parent in the path is not a directory, so no such file can exist.
    if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
    return Failure("remove", path, errno);
  }
  if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) return Status::Ok();
  // The file may vanish between lstat and unlink, which leaves the result the caller wanted.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return Status::Ok();
  return Failure("remove", path, errno);
}

}  // namespace pgp
