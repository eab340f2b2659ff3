/*
 * Adds one host or forum record to a database file on behalf of the command line. Both commands
 * run the same course: the options are parsed, copied into a record, measured against the room of
 * its fields, encoded and handed to AppendRecord, which reads the whole file, extends it in memory
 * and has it replaced in one go. The command line is checked in full before the file is touched,
 * so a kUsage result means that nothing was written. The success line goes to `out` only after the
 * replacement has succeeded.
 */
#include "tarnodb/add_records.h"

#include "common/records.h"
#include "common/text_limits.h"
#include "platform/paths.h"
#include "tarnodb/command_line.h"
#include "tarnodb/database_file.h"
#include "tarnodb/report.h"
#include "tarnodb/tarnodb.h"

namespace tarnodb {
namespace {

// Appends `record` to the file of `recordSize`-byte records at `path`; with
// `onlyActiveHost`, the active flag of every host before it is cleared.
bool AppendRecord(const std::string& path, size_t recordSize, const std::string& record,
                  bool onlyActiveHost, size_t* number, Report* report) {
  std::string host, bytes;
  const int error = ReadDatabase(path, &host, &bytes);
  // A missing file counts as an empty one, so the first record makes it and becomes number 1. A
  // missing directory passes here too and fails later, when ReplaceDatabase cannot create its new
  // file.
  if (IsMissing(error)) {
    bytes.clear();
  } else if (error != 0) {
    report->Problem("cannot read " + Describe(error, path));
    return false;
  }
  // Records are found by position alone: behind 3 stray bytes the new record would start 3 bytes
  // off its boundary. An empty file has remainder 0 and passes.
  if (bytes.size() % recordSize != 0) {
    report->Problem(ShownHostPath(host) + " ends in " + std::to_string(bytes.size() % recordSize) +
                    " bytes that are no whole record; nothing written (mend or remove it first)");
    return false;
  }
  // This must come before the append, or the new record would lose its own active flag as well.
  if (onlyActiveHost) common::ClearActiveFlags(&bytes);
  bytes += record;
  *number = bytes.size() / recordSize;
  return ReplaceDatabase(host, bytes, report);
}

}  // namespace

int AddHost(const std::vector<std::string>& args, Report* report) {
  Options options;
  if (args.size() < 2 ||
      !ParseOptions(args, 2, {"--user", "--account", "--dir", "--outbox"}, {"--active"}, &options,
                    report)) {
    // ParseOptions reports its own faults; the short command line never reaches it, so it is
    // reported here.
    if (args.size() < 2) report->Usage("add-host needs Tarno's directory");
    return kUsage;
  }
  common::HostRecord host;
  host.active = options.Flag("--active");
  host.userName = options.Value("--user");
  host.accountId = options.Value("--account");
  host.directory = options.Value("--dir");
  host.outboxFile = options.Value("--outbox");
  host.saveOutbox = options.Has("--outbox");
  // Presence is what counts: `--dir ""` passes and stores an empty directory.
  if (!options.Has("--dir")) {
    report->Usage("add-host needs --dir, the directory of the host's mail files");
    return kUsage;
  }
  // The texts are in code page 437 by now, so a size in bytes is a size in characters. The first
  // one too long ends the chain, so one fault is reported.
  if (!Fits("--user", host.userName, common::kHostUserNameField.room, report) ||
      !Fits("--account", host.accountId, common::kHostAccountIdField.room, report) ||
      !Fits("--dir", host.directory, common::kMaxPath, report) ||
      !Fits("--outbox", host.outboxFile, common::kHostOutboxFileField.room, report)) {
    return kUsage;
  }
  size_t number = 0;
  if (!AppendRecord(platform::JoinPath(args[1], kHostsDb), common::kHostRecordSize,
                    common::EncodeHostRecord(host), host.active, &number, report)) {
    return kProblem;
  }
  report->out += "HOSTS.DB: host " + std::to_string(number) + " added" +
                 (host.active ? ", the active host" : "") + "\n";
  return kOk;
}

int AddForum(const std::vector<std::string>& args, Report* report) {
  Options options;
  if (args.size() < 2 ||
      !ParseOptions(args, 2, {"--name", "--dir", "--outbox"}, {"--inactive"}, &options, report)) {
    if (args.size() < 2) report->Usage("add-forum needs the host's directory");
    return kUsage;
  }
  common::ForumRecord forum;
  forum.name = options.Value("--name");
  forum.active = !options.Flag("--inactive");
  forum.directory = options.Has("--dir") ? options.Value("--dir") : args[1];
  forum.outboxFile = options.Value("--outbox");
  forum.saveOutbox = options.Has("--outbox");
  // Here the text is tested, so `--name ""` is refused just like a missing --name.
  if (forum.name.empty()) {
    report->Usage("add-forum needs --name, the forum's name");
    return kUsage;
  }
  if (!Fits("--name", forum.name, common::kForumNameField.room, report) ||
      !Fits("--dir", forum.directory, common::kMaxPath, report) ||
      !Fits("--outbox", forum.outboxFile, common::kForumOutboxFileField.room, report)) {
    return kUsage;
  }
  size_t number = 0;
  // With `false` the other forums keep their active flags: several forums may be active at once.
  if (!AppendRecord(platform::JoinPath(args[1], kForumsDb), common::kForumRecordSize,
                    common::EncodeForumRecord(forum), false, &number, report)) {
    return kProblem;
  }
  report->out += "FORUMS.DB: forum " + std::to_string(number) + " added" +
                 (forum.active ? "" : ", inactive") + "\n";
  return kOk;
}

}  // namespace tarnodb
