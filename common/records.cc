/*
 * Translates between the fixed-size records of HOSTS.DB and FORUMS.DB and the structs HostRecord
 * and ForumRecord, and builds DOS paths from the decoded fields. Decoding accepts bytes that are
 * too short or damaged, while encoding fills a zeroed buffer of full record size. FindActiveHost
 * supplies the host whose directory HostDirectory turns into a DosPath, and the host's file names
 * are then appended to that path. A path that was cut stays marked as cut through every later
 * ExtendPath.
 */
#include "common/records.h"

#include "platform/binary_file.h"
#include "platform/paths.h"

namespace common {
namespace {

// Flag offsets of the records.
constexpr size_t kHostActive = 0;
// Each save flag stands directly before its outbox file's length byte: 540 before 541 here, 466
// before 467 in a forum record.
constexpr size_t kHostSaveOutbox = 540;
constexpr size_t kForumActive = 69;
constexpr size_t kForumSaveOutbox = 466;

// A DOS file name has eight characters before its extension, so PROGRAMMING becomes PROGRAMM.
constexpr size_t kForumBaseNameLength = 8;

// An offset beyond a short record reads as false, so a truncated record counts as inactive.
bool ReadFlag(std::string_view record, size_t offset) {
  return offset < record.size() && record[offset] != '\0';
}

// A length byte and that many bytes of text. Tarno never stores more than a field holds, but
// a damaged file may: the text is then taken as far as the record reaches and no further.
std::string ReadString(std::string_view record, TextField field) {
  if (field.offset >= record.size()) return {};
  // The check above guarantees that offset + 1 is at most the record's size, so substr cannot
  // throw; a length byte in last place gives an empty text.
  return std::string(record.substr(field.offset + 1, StoredLength(record, field)));
}

// There is no bounds check: the record must already have its full size, as the encoders ensure.
void PutFlag(std::string* record, size_t offset, bool flag) { (*record)[offset] = flag ? 1 : 0; }

// A length byte and the text, cut to the field's room.
void PutString(std::string* record, TextField field, std::string_view text) {
  // The cut comes before the length is stored, so length byte and text agree, and a room of at
  // most 255 fits the byte.
  text = text.substr(0, field.room);
  (*record)[field.offset] = static_cast<char>(text.size());
  // As many bytes are replaced as are inserted, which keeps the record's size and all later
  // offsets.
  record->replace(field.offset + 1, text.size(), text);
}

DosPath DirectoryWithBackslash(std::string_view directory) {
  return MakePath(platform::AppendSeparator(directory));
}

}  // namespace

size_t StoredLength(std::string_view record, TextField field) {
  if (field.offset >= record.size()) return 0;
  // Where char is signed, a stored 200 would read as -56 and turn into a huge size_t without this
  // cast.
  return static_cast<unsigned char>(record[field.offset]);
}

HostRecord DecodeHostRecord(std::string_view bytes) {
  std::string_view record = bytes.substr(0, kHostRecordSize);
  HostRecord host;
  host.active = ReadFlag(record, kHostActive);
  host.userName = ReadString(record, kHostUserNameField);
  host.accountId = ReadString(record, kHostAccountIdField);
  host.directory = ReadString(record, kHostDirectoryField);
  host.saveOutbox = ReadFlag(record, kHostSaveOutbox);
  host.outboxFile = ReadString(record, kHostOutboxFileField);
  return host;
}

std::string EncodeHostRecord(const HostRecord& host) {
  std::string record(kHostRecordSize, '\0');
  PutFlag(&record, kHostActive, host.active);
  PutString(&record, kHostUserNameField, host.userName);
  PutString(&record, kHostAccountIdField, host.accountId);
  PutString(&record, kHostDirectoryField, host.directory);
  PutFlag(&record, kHostSaveOutbox, host.saveOutbox);
  PutString(&record, kHostOutboxFileField, host.outboxFile);
  return record;
}

std::string EncodeForumRecord(const ForumRecord& forum) {
  std::string record(kForumRecordSize, '\0');
  PutString(&record, kForumNameField, forum.name);
  PutFlag(&record, kForumActive, forum.active);
  PutString(&record, kForumDirectoryField, forum.directory);
  PutFlag(&record, kForumSaveOutbox, forum.saveOutbox);
  PutString(&record, kForumOutboxFileField, forum.outboxFile);
  return record;
}

ForumRecord DecodeForumRecord(std::string_view bytes) {
  std::string_view record = bytes.substr(0, kForumRecordSize);
  ForumRecord forum;
  forum.name = ReadString(record, kForumNameField);
  forum.active = ReadFlag(record, kForumActive);
  forum.directory = ReadString(record, kForumDirectoryField);
  forum.saveOutbox = ReadFlag(record, kForumSaveOutbox);
  forum.outboxFile = ReadString(record, kForumOutboxFileField);
  return forum;
}

void ClearActiveFlags(std::string* hostsDb) {
  // A partial last record has its flag cleared too: 1000 bytes are changed at 0 and 768. The write
  // stays in range because the flag's offset is 0.
  for (size_t at = 0; at < hostsDb->size(); at += kHostRecordSize) {
    (*hostsDb)[at + kHostActive] = '\0';
  }
}

// `*host` is written only when the result is kFound.
ActiveHostResult FindActiveHost(std::string_view hostFilePath, HostRecord* host) {
  platform::RecordFile file;
  if (file.OpenRead(hostFilePath, kHostRecordSize) != 0) return ActiveHostResult::kOpenFailed;
  ActiveHostResult result = ActiveHostResult::kNoActiveHost;
  std::string record;
  for (;;) {
    bool end = false;
    // A read error, a short last record among them, ends the search like the end of the file.
    if (file.ReadNext(&record, &end) != 0 || end) break;
    if (record.size() == kHostRecordSize && record[0] != '\0') {
      *host = DecodeHostRecord(record);
      result = ActiveHostResult::kFound;
      break;
    }
  }
  file.Close();
  return result;
}

DosPath HostDirectory(const HostRecord& host) { return DirectoryWithBackslash(host.directory); }

DosPath ForumDirectory(const ForumRecord& forum) { return DirectoryWithBackslash(forum.directory); }

std::string SenderIdentity(const HostRecord& host) {
  return CutText(host.userName + " " + host.accountId);
}

DosPath ExtendPath(const DosPath& path, std::string_view suffix) {
  std::string full = path.text;
  full += suffix;
  DosPath result = MakePath(full);
  // A path already cut to 79 and given an empty suffix fits exactly, so MakePath alone would lose
  // the mark.
  result.cut = result.cut || path.cut;
  return result;
}

DosPath MailFilePath(const DosPath& hostDirectory, std::string_view extension) {
  std::string name = "TARMAIL";
  name += extension;
  return ExtendPath(hostDirectory, name);
}

DosPath ForumDatabasePath(const DosPath& hostDirectory) {
  return ExtendPath(hostDirectory, "FORUMS.DB");
}

DosPath HostOutboxPath(const DosPath& hostDirectory, const HostRecord& host) {
  return ExtendPath(hostDirectory, host.outboxFile);
}

// The name is shortened before the path is built, so a long name by itself does not mark the
// result as cut.
DosPath ForumBasePath(const ForumRecord& forum) {
  return ExtendPath(ForumDirectory(forum),
                    std::string_view(forum.name).substr(0, kForumBaseNameLength));
}

DosPath ForumOutboxPath(const ForumRecord& forum) {
  return ExtendPath(ForumDirectory(forum), forum.outboxFile);
}

}  // namespace common
