#ifndef COMMON_RECORDS_H_
#define COMMON_RECORDS_H_

#include <string>
#include <string_view>

#include "common/text_limits.h"

namespace common {

inline constexpr size_t kHostRecordSize = 768;
inline constexpr size_t kForumRecordSize = 1024;

// A text field of a record: where its length byte stands, and how many characters the
// record has room for there: up to the next field, and at most 255, the most a length byte
// can say.
struct TextField {
  size_t offset;
  size_t room;
};
inline constexpr TextField kHostUserNameField{83, 30};
inline constexpr TextField kHostAccountIdField{114, 141};
inline constexpr TextField kHostDirectoryField{256, 255};
inline constexpr TextField kHostOutboxFileField{541, 226};
inline constexpr TextField kForumNameField{41, 27};
inline constexpr TextField kForumDirectoryField{384, 81};
inline constexpr TextField kForumOutboxFileField{467, 255};

// The length byte of `field` as `record` stores it (0 when the record is too short to hold
// it); more than the field's room only in a damaged record.
size_t StoredLength(std::string_view record, TextField field);

// The fields of a HOSTS.DB record that the programs use.
struct HostRecord {
  bool active = false;
  std::string userName;
  std::string accountId;
  // As stored (a length byte above 79 is taken as it stands, within the record), so that
  // HostDirectory can tell a directory that had to be cut.
  std::string directory;
  bool saveOutbox = false;
  std::string outboxFile;

  bool operator==(const HostRecord&) const = default;
};

// The fields of a FORUMS.DB record that the programs use.
struct ForumRecord {
  std::string name;
  bool active = false;
  std::string directory;  // as stored, as in HostRecord
  bool saveOutbox = false;
  std::string outboxFile;

  bool operator==(const ForumRecord&) const = default;
};

// Decode one record's bytes (exactly the record size). String fields are a length byte and
// that many bytes, never read beyond the record.
HostRecord DecodeHostRecord(std::string_view bytes);
ForumRecord DecodeForumRecord(std::string_view bytes);

// The record bytes that Decode*Record reads back as `host` or `forum`; every other byte is
// zero. A text longer than the room before the next field is cut to that room. For tools and
// tests that make Tarno's files without Tarno.
std::string EncodeHostRecord(const HostRecord& host);
std::string EncodeForumRecord(const ForumRecord& forum);

// Clears the active flag of every record that begins in `hostsDb`, the bytes of a HOSTS.DB,
// leaving every other byte as it is.
void ClearActiveFlags(std::string* hostsDb);

enum class ActiveHostResult { kFound, kNoActiveHost, kOpenFailed };

// Reads HOSTS.DB at `hostFilePath` for the first record whose byte 0 is not zero.
ActiveHostResult FindActiveHost(std::string_view hostFilePath, HostRecord* host);

// The directory with a backslash appended (its own separator) unless empty or ending with one;
// cut to 79.
DosPath HostDirectory(const HostRecord& host);
DosPath ForumDirectory(const ForumRecord& forum);
// userName, one space, accountId (at most 255).
std::string SenderIdentity(const HostRecord& host);

// `path` followed by `suffix`, cut to 79; cut when `path` was cut or the result had to be.
DosPath ExtendPath(const DosPath& path, std::string_view suffix);

// The host's files: HostDirectory + "TARMAIL" + `extension` (".REP", ".R$P", ".BAK", ".MSG"),
// HostDirectory + "FORUMS.DB", HostDirectory + outboxFile.
DosPath MailFilePath(const DosPath& hostDirectory, std::string_view extension);
DosPath ForumDatabasePath(const DosPath& hostDirectory);
DosPath HostOutboxPath(const DosPath& hostDirectory, const HostRecord& host);

// A forum's files: ForumDirectory + the first 8 characters of its name (the base of its ".REP",
// ".R$P" and ".BAK" files, see ExtendPath), and ForumDirectory + outboxFile.
DosPath ForumBasePath(const ForumRecord& forum);
DosPath ForumOutboxPath(const ForumRecord& forum);

}  // namespace common

#endif  // COMMON_RECORDS_H_
