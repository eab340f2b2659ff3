// HOSTS.DB and FORUMS.DB records: every field read from its offset as a length byte and at most
// that many bytes, never beyond the record; encoding a decoded record decodes to the same
// fields (cut to their room); a host file's active host is its first whole record whose first
// byte is not zero; a directory longer than a path is marked cut.

#include <string>

#include "common/records.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Field(std::string_view record, size_t offset) {
  if (offset >= record.size()) return {};
  size_t length = static_cast<unsigned char>(record[offset]);
  size_t available = record.size() - offset - 1;
  return std::string(record.substr(offset + 1, length < available ? length : available));
}

bool Flag(std::string_view record, size_t offset) {
  return offset < record.size() && record[offset] != 0;
}

// What fits of a field in the room up to the next one.
std::string Room(const std::string& text, size_t offset, size_t next) {
  return text.substr(0, std::min<size_t>(next - offset - 1, 255));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string_view hostBytes = bytes.substr(0, common::kHostRecordSize);
  const common::HostRecord host = common::DecodeHostRecord(bytes);
  FUZZ_CHECK(host.active == Flag(hostBytes, 0), "active");
  FUZZ_CHECK(host.userName == Field(hostBytes, 83), "user name");
  FUZZ_CHECK(host.accountId == Field(hostBytes, 114), "account id");
  FUZZ_CHECK(host.directory == Field(hostBytes, 256), "directory");
  FUZZ_CHECK(host.saveOutbox == Flag(hostBytes, 540), "save outbox");
  FUZZ_CHECK(host.outboxFile == Field(hostBytes, 541), "outbox file");
  const std::string hostAgain = common::EncodeHostRecord(host);
  FUZZ_CHECK(hostAgain.size() == common::kHostRecordSize, "encoded size");
  const common::HostRecord host2 = common::DecodeHostRecord(hostAgain);
  FUZZ_CHECK(host2.active == host.active && host2.saveOutbox == host.saveOutbox &&
                 host2.userName == Room(host.userName, 83, 114) &&
                 host2.accountId == Room(host.accountId, 114, 256) &&
                 host2.directory == Room(host.directory, 256, 540) &&
                 host2.outboxFile == Room(host.outboxFile, 541, 768),
             "host record does not survive encoding");
  const common::DosPath directory = common::HostDirectory(host);
  FUZZ_CHECK(directory.text.size() <= 79, "directory longer than a path");
  if (!host.directory.empty()) {
    const bool ends = host.directory.back() == '\\' || host.directory.back() == '/';
    FUZZ_CHECK(directory.cut == (host.directory.size() + (ends ? 0 : 1) > 79),
               "cut mark of \"%s\"", fuzz::Shown(host.directory).c_str());
    if (!directory.cut) {
      FUZZ_CHECK(directory.text.starts_with(host.directory), "directory changed");
    }
  }
  const common::DosPath mail = common::MailFilePath(directory, ".REP");
  FUZZ_CHECK(mail.cut == (directory.cut || directory.text.size() + 11 > 79), "mail path cut");

  const std::string_view forumBytes = bytes.substr(0, common::kForumRecordSize);
  const common::ForumRecord forum = common::DecodeForumRecord(bytes);
  FUZZ_CHECK(forum.name == Field(forumBytes, 41), "forum name");
  FUZZ_CHECK(forum.active == Flag(forumBytes, 69), "forum active");
  FUZZ_CHECK(forum.directory == Field(forumBytes, 384), "forum directory");
  FUZZ_CHECK(forum.saveOutbox == Flag(forumBytes, 466), "forum save outbox");
  FUZZ_CHECK(forum.outboxFile == Field(forumBytes, 467), "forum outbox");
  const common::ForumRecord forum2 = common::DecodeForumRecord(common::EncodeForumRecord(forum));
  FUZZ_CHECK(forum2.name == Room(forum.name, 41, 69) && forum2.active == forum.active &&
                 forum2.directory == Room(forum.directory, 384, 466) &&
                 forum2.saveOutbox == forum.saveOutbox &&
                 forum2.outboxFile == Room(forum.outboxFile, 467, 1024),
             "forum record does not survive encoding");
  const common::DosPath base = common::ForumBasePath(forum);
  FUZZ_CHECK(base.text.size() <= 79, "forum base longer than a path");

  // The bytes as a host file: several records, the last one maybe short.
  const std::string path = fuzz::ScratchPath("HOSTS.DB");
  std::string file(bytes);
  if (size > 1 && (data[0] & 1)) {
    // Small inputs stretched over three records, each active or not as the first byte says,
    // so that the search has records to skip; the last one maybe short.
    file.clear();
    for (size_t i = 0; i < 3 * common::kHostRecordSize; ++i) file += bytes[1 + i % (size - 1)];
    for (size_t k = 0; k < 3; ++k) {
      if ((data[0] >> (k + 1) & 1) == 0) file[k * common::kHostRecordSize] = 0;
    }
    file.resize(file.size() - (data[0] >> 4) % 5);
  }
  fuzz::WriteBytes(path, file);
  common::HostRecord found;
  common::ActiveHostResult result = common::FindActiveHost(path, &found);
  size_t expectedAt = std::string::npos;
  for (size_t at = 0; at + common::kHostRecordSize <= file.size(); at += common::kHostRecordSize) {
    if (file[at] != 0) {
      expectedAt = at;
      break;
    }
  }
  if (expectedAt == std::string::npos) {
    FUZZ_CHECK(result == common::ActiveHostResult::kNoActiveHost, "an active host was found");
  } else {
    FUZZ_CHECK(result == common::ActiveHostResult::kFound, "no active host found");
    const common::HostRecord want =
        common::DecodeHostRecord(std::string_view(file).substr(expectedAt));
    FUZZ_CHECK(found.userName == want.userName && found.directory == want.directory &&
                   found.accountId == want.accountId && found.outboxFile == want.outboxFile,
               "the active host is not the first active record");
  }
  return 0;
}
