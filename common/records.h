#ifndef COMMON_RECORDS_H_
#define COMMON_RECORDS_H_

#include <string>
#include <string_view>

#include "common/text_limits.h"

namespace common {

inline constexpr size_t kHostRecordSize = 768;
inline constexpr size_t kForumRecordSize = 1024;

// The fields of a HOSTS.DB record that the programs use.
struct HostRecord {
  bool active = false;
  std::string userName;
  std::string accountId;
  std::string directory;  // at most 79 characters used
  bool saveOutbox = false;
  std::string outboxFile;
};

// The fields of a FORUMS.DB record that the programs use.
struct ForumRecord {
  std::string name;
  bool active = false;
  std::string directory;  // at most 79 characters used
  bool saveOutbox = false;
  std::string outboxFile;
};

// Decode one record's bytes (exactly the record size). String fields are a length byte and
// that many bytes, never read beyond the record.
HostRecord DecodeHostRecord(std::string_view bytes);
ForumRecord DecodeForumRecord(std::string_view bytes);

enum class ActiveHostResult { kFound, kNoActiveHost, kOpenFailed };

// Reads HOSTS.DB at `hostFilePath` for the first record whose byte 0 is not zero.
ActiveHostResult FindActiveHost(std::string_view hostFilePath, HostRecord* host);

// The directory with a backslash appended (its own separator) unless empty or ending with one;
// cut to 79.
DosPath HostDirectory(const HostRecord& host);
DosPath ForumDirectory(const ForumRecord& forum);
// userName, one space, accountId (at most 255).
std::string SenderIdentity(const HostRecord& host);

}  // namespace common

#endif  // COMMON_RECORDS_H_
