#ifndef TARNODB_DATABASE_FILE_H_
#define TARNODB_DATABASE_FILE_H_

// HOSTS.DB and FORUMS.DB read and replaced whole, and the words for what went wrong, in the
// terms of the machine tarnodb runs on.

#include <string>

namespace tarnodb {

struct Report;

inline constexpr char kHostsDb[] = "HOSTS.DB";
inline constexpr char kForumsDb[] = "FORUMS.DB";

// Results of ReadDatabase besides 0 and the DOS error numbers of platform/.
inline constexpr int kDriveNotListed = -1;  // a DOS-form path whose drive DOS_DRIVES lacks
inline constexpr int kIsDirectory = -2;

// Reads the whole file at `path` (DOS form or host form) into `*bytes`; `*hostPath` is where
// it lies on this machine (set unless the result is kDriveNotListed). Returns 0,
// kDriveNotListed, kIsDirectory or a DOS error number.
int ReadDatabase(const std::string& path, std::string* hostPath, std::string* bytes);

// Whether a result of ReadDatabase means that no file stands at the path.
bool IsMissing(int error);

// A failure of ReadDatabase or ReplaceDatabase at `path`, for the user: what DOS_DRIVES lacks,
// or the path and the system's words for the fault.
std::string Describe(int error, const std::string& path);

// Replaces the file at `hostPath` with `bytes` through a new file beside it, synced before it
// is renamed over the old one, so that a failure leaves the old file whole. An existing file
// keeps its mode, a new one gets 0644. Returns false, reported, when the file was not
// replaced; no new file is then left behind.
bool ReplaceDatabase(const std::string& hostPath, const std::string& bytes, Report* report);

}  // namespace tarnodb

#endif  // TARNODB_DATABASE_FILE_H_
