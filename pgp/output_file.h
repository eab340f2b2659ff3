#ifndef PGP_OUTPUT_FILE_H_
#define PGP_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "pgp/status.h"

namespace pgp {

// Reads the whole file into `data`.
Status ReadWholeFile(const std::string& path, std::string* data);

// Writes `data` as `path` through a new temporary file in the same directory, created
// exclusively and readable by the user alone, and renamed over `path` only when all of it was
// written, so `path` is never a link followed, a file of someone else's or a part of the
// output. On failure the temporary file is gone and `path` is as it was. Nothing is synced:
// pgp's outputs are work files that their reader takes at once and whose contents it makes
// durable itself (an fsync would cost more than the whole encryption).
Status ReplaceFile(const std::string& path, std::string_view data);

// Writes `data` as the output file `path`. A regular file, a link or no file at all is replaced
// as ReplaceFile does. An existing entry of another kind is never replaced or removed: a
// character device (/dev/null, a terminal) and a FIFO of the user's own are written into as
// they are, since that is what the user asked for; a FIFO of another user's (it could pass
// the text to them), a directory, a block device or a socket is refused.
Status WriteOutputFile(const std::string& path, std::string_view data);

// Fails as WriteOutputFile would for an entry it never writes, so that a run can refuse it
// before doing any work.
Status CheckOutputFile(const std::string& path);

// Whether the two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// Removes the regular file `path`, or a link of that name (not what it points to), when there
// is one; anything else of that name (a directory, a device, a FIFO) is left alone. A failure
// other than the file's absence is reported.
Status RemoveFile(const std::string& path);

// Writes all of `data` to the descriptor.
Status WriteAll(int fd, std::string_view data, const char* what);

}  // namespace pgp

#endif  // PGP_OUTPUT_FILE_H_
