/*
 * Prints the state of a Tarno tree: the hosts, the files of the active host, then its forums. Show
 * reads HOSTS.DB and hands its bytes to ShowHosts, which lists the records and picks the active
 * one; ShowActiveHost derives the paths from that record and passes the forum database on to
 * ShowForums. The functions share one Report: the listing grows in `out` in the order of the
 * calls, while faults go through Problem, so reordering calls changes what the user reads. Nothing
 * here writes to the tree.
 */
#include "tarnodb/show.h"

#include <span>
#include <string_view>

#include "common/records.h"
#include "common/text_limits.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "tarnodb/database_file.h"
#include "tarnodb/report.h"
#include "textui/cp437.h"

namespace tarnodb {
namespace {

using common::DosPath;

// A text field of a record as the user knows it.
struct NamedField {
  // Worded to follow "the " in a problem message, as in "the user name says it holds 200
  // characters".
  const char* name;
  common::TextField field;
};
constexpr NamedField kHostFields[] = {{"user name", common::kHostUserNameField},
                                      {"account id", common::kHostAccountIdField},
                                      {"directory", common::kHostDirectoryField},
                                      {"outbox file", common::kHostOutboxFileField}};
constexpr NamedField kForumFields[] = {{"name", common::kForumNameField},
                                       {"directory", common::kForumDirectoryField},
                                       {"outbox file", common::kForumOutboxFileField}};

// A record's text for a terminal: code page 437 as UTF-8 glyphs, so that no byte of a damaged
// record acts on the terminal.
std::string Shown(std::string_view cp437) { return "\"" + textui::Cp437ToUtf8(cp437) + "\""; }

// Faults of one record's text fields: a length byte that runs past the field's room, a
// directory that Kelvo and Dravo would have to cut.
void CheckFields(const std::string& what, std::string_view record,
                 std::span<const NamedField> fields, const std::string& directory, Report* report) {
  // The check needs the raw record, since it compares the stored length byte with the field's
  // room. A forum name whose length byte is 200 in a field of 27 is reported; one of exactly 27
  // passes.
  for (const NamedField& named : fields) {
    const size_t length = common::StoredLength(record, named.field);
    if (length > named.field.room) {
      report->Problem(what + ": the " + named.name + " says it holds " + std::to_string(length) +
                      " characters, more than its field's " + std::to_string(named.field.room) +
                      "; the bytes after the field are read as part of it");
    }
  }
  // This is a limit of its own, on the decoded text: a directory of 79 characters passes, and one
  // of 100 is reported with that number.
  if (directory.size() > common::kMaxPath) {
    report->Problem(what + ": the directory has " + std::to_string(directory.size()) +
                    " characters; Kelvo and Dravo use at most 79 and never write under a cut path");
  }
}

// One file of the active host or a forum, as Kelvo or Dravo will name it, where it lies here
// and whether it is there.
void ShowFile(const std::string& label, const std::string& use, const DosPath& path,
              const std::string& whenMissing, Report* report, const std::string& indent = "  ") {
  // Pads the label to 13 columns so that the descriptions line up: "TARMAIL.REP" has 11 characters
  // and gets 2 spaces, "outbox" gets 7. A label of 13 or more gets one space; without that case
  // the unsigned subtraction would wrap round to a huge count.
  report->out += indent + label + std::string(label.size() < 13 ? 13 - label.size() : 1, ' ') +
                 use + "\n";
  const std::string pathIndent = indent + "    ";
  report->out += pathIndent + textui::Cp437ToUtf8(path.text);
  // A cut path names some other file than the record meant, so it is neither mapped to this
  // machine nor looked up.
  if (path.cut) {
    report->out += "  [cut at 79 characters]\n";
    report->Problem(label +
                    ": the path is longer than 79 characters; Kelvo and Dravo will not use it");
    return;
  }
  std::string host;
  // A DOS path must become a host path before it can be looked up. When that fails there is
  // nothing to look up, so the entry ends here with a problem.
  if (platform::ToHostPath(path.text, &host) != 0) {
    report->out += "  [not on this machine: its drive is not in DOS_DRIVES]\n";
    report->Problem(Describe(kDriveNotListed, textui::Cp437ToUtf8(path.text)));
    return;
  }
  platform::EntryStatus entry;
  // Three outcomes follow. A regular file is listed with its size, and something else under that
  // name, such as a directory, is a problem. A missing file gets just a note in the listing, with
  // the hint from `whenMissing` if there is one, and leaves the exit status alone.
  const bool there = platform::StatEntry(host, &entry) == platform::kOk;
  if (there && entry.regularFile) {
    report->out += "  [exists, " + std::to_string(entry.size) + " bytes]\n";
  } else if (there) {
    report->out += "  [not a file]\n";
    report->Problem(label + ": " + ShownHostPath(host) + " is not a plain file");
  } else {
    report->out += "  [missing" + (whenMissing.empty() ? "" : ": " + whenMissing) + "]\n";
  }
  // The second path line is left out when the path was a host path already and would merely be
  // repeated. Otherwise it shows the name as found on disk, which may differ in case: TARMAIL.REP
  // can lie there as tarmail.rep.
  if (host != path.text) report->out += pathIndent + "= " + ShownHostPath(host) + "\n";
}

// One forum's lines, and for an active one its files.
void ShowForum(size_t number, std::string_view record, Report* report) {
  const common::ForumRecord forum = common::DecodeForumRecord(record);
  const std::string what = "forum " + std::to_string(number);
  report->out += "  " + what + "  " + Shown(forum.name) +
                 (forum.active ? "  active" : "  inactive: the forum pass skips it") + "\n";
  report->out += "    directory " + Shown(forum.directory) + ", outbox " +
                 (forum.saveOutbox ? Shown(forum.outboxFile) : std::string("off")) + "\n";
  // Runs before the return for inactive forums, so a damaged record is reported even when the
  // forum is switched off.
  CheckFields(what, record, kForumFields, forum.directory, report);
  // With no name the file names are a bare extension: directory C:\Z gives C:\Z\.REP. The files
  // are still listed below, so the user sees the result.
  if (forum.name.empty()) report->Problem(what + ": the name is empty, so are its file names");
  if (!forum.active) return;
  // The base is the forum's path without extension, shared by the outgoing file and its backup.
  // PROGRAMMING in C:\TARNO\MAIL leads to PROGRAMM.REP and PROGRAMM.BAK there, as the name is cut
  // to 8 characters.
  const DosPath base = common::ForumBasePath(forum);
  ShowFile("outgoing", "the forum's outgoing file (Kelvo's FORUM=1)",
           common::ExtendPath(base, ".REP"), "nothing to send", report, "    ");
  ShowFile("backup", "its backup (Kelvo's BAK=1)", common::ExtendPath(base, ".BAK"), "", report,
           "    ");
  // The outbox file has a name of its own in the record, so it is not built from the base path.
  if (forum.saveOutbox) {
    ShowFile("outbox", "copies of what Kelvo replaced (OUTBOX=F or B)",
             common::ForumOutboxPath(forum), "Kelvo creates it", report, "    ");
  }
}

void ShowForums(const DosPath& forumsDb, Report* report) {
  std::string host, bytes;
  const int error = ReadDatabase(forumsDb.text, &host, &bytes);
  // Relies on ShowActiveHost having called ShowFile for this path first; without that call a
  // missing database would go unmentioned.
  if (IsMissing(error)) return;  // ShowFile said so
  report->out += "\nFORUMS.DB  " + textui::Cp437ToUtf8(forumsDb.text) + "\n";
  // The database is there but cannot be read, for instance because it is a directory. The heading
  // above is already printed, and the problem names the path.
  if (error != 0) {
    report->Problem("cannot read " + Describe(error, forumsDb.text));
    return;
  }
  // The division drops an incomplete last record, which is reported after the loop. A file of 2053
  // bytes with records of 1024 gives 2 forums and a rest of 5 bytes.
  const size_t count = bytes.size() / common::kForumRecordSize;
  if (count == 0) report->out += "  no forums\n";
  for (size_t k = 0; k < count; ++k) {
    // Forums are numbered from 1 for the user, while the offset in the file counts from 0.
    ShowForum(k + 1,
              std::string_view(bytes).substr(k * common::kForumRecordSize,
                                             common::kForumRecordSize),
              report);
  }
  if (bytes.size() % common::kForumRecordSize != 0) {
    report->Problem("FORUMS.DB ends in " + std::to_string(bytes.size() % common::kForumRecordSize) +
                    " bytes that are no whole record; Kelvo stops reading there");
  }
}

// The lines of the hosts of HOSTS.DB's `bytes`. Returns the number of the active host (the
// first record marked active), 0 when there is none, and that host in `*activeHost`.
size_t ShowHosts(const std::string& bytes, common::HostRecord* activeHost, Report* report) {
  const size_t count = bytes.size() / common::kHostRecordSize;
  if (count == 0) report->out += "  no hosts\n";
  // Zero can stand for "none yet" because hosts are numbered from 1.
  size_t active = 0;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view record =
        std::string_view(bytes).substr(k * common::kHostRecordSize, common::kHostRecordSize);
    const common::HostRecord host = common::DecodeHostRecord(record);
    // Must be worked out before `active` is set, as the line printed below still needs it. With
    // hosts 2 and 3 both marked active, host 2 gets the star and is returned, and host 3 gets the
    // note that it is not used.
    const bool firstActive = host.active && active == 0;
    if (firstActive) {
      active = k + 1;
      *activeHost = host;
    }
    const std::string what = "host " + std::to_string(k + 1);
    report->out += std::string(firstActive ? "* " : "  ") + what + "  user " +
                   Shown(host.userName) + ", account " + Shown(host.accountId) +
                   (host.active && !firstActive ? "  (also marked active; not used)" : "") + "\n";
    report->out += "    directory " + Shown(host.directory) + ", outbox " +
                   (host.saveOutbox ? Shown(host.outboxFile) : std::string("off")) + "\n";
    // Inactive hosts are checked too, so their damaged fields also count as problems.
    CheckFields(what, record, kHostFields, host.directory, report);
  }
  // A tail shorter than a record is never decoded, so an active flag in it does not make a host
  // active.
  if (bytes.size() % common::kHostRecordSize != 0) {
    report->Problem("HOSTS.DB ends in " + std::to_string(bytes.size() % common::kHostRecordSize) +
                    " bytes that are no whole record; Kelvo and Dravo stop reading there");
  }
  return active;
}

// The files Kelvo and Dravo use for the active host, then its forums.
void ShowActiveHost(size_t number, const common::HostRecord& activeHost, Report* report) {
  report->out += "The active host, host " + std::to_string(number) +
                 ", and the files Kelvo and Dravo use:\n";
  // The paths below all start from this directory, so a drive that is not listed is reported again
  // for the files that lie on it.
  const DosPath hostDirectory = common::HostDirectory(activeHost);
  ShowFile("TARMAIL.REP", "outgoing mail; Kelvo encrypts its marked messages",
           common::MailFilePath(hostDirectory, ".REP"), "no mail to send", report);
  ShowFile("TARMAIL.BAK", "the outgoing mail before Kelvo's last change (BAK=1)",
           common::MailFilePath(hostDirectory, ".BAK"), "", report);
  ShowFile("TARMAIL.MSG", "incoming mail; Dravo's APPEND=Y adds to it",
           common::MailFilePath(hostDirectory, ".MSG"),
           "Dravo's APPEND needs it: create it empty", report);
  // Kept in a variable because the same path is shown as a file here and read by ShowForums at the
  // end. ShowFile has to come first: ShowForums is silent about a missing file.
  const DosPath forumsDb = common::ForumDatabasePath(hostDirectory);
  ShowFile("FORUMS.DB", "the forums, for Kelvo's FORUM=1", forumsDb,
           "Kelvo's FORUM=1 warns and skips the forums", report);
  if (activeHost.saveOutbox) {
    ShowFile("outbox", "copies of the mail Kelvo replaced (OUTBOX=C or B)",
             common::HostOutboxPath(hostDirectory, activeHost), "Kelvo creates it", report);
  } else {
    report->out += "  outbox       off in this host's record: Kelvo makes no mail copies\n";
  }
  report->out += "  sender       " + textui::Cp437ToUtf8(common::SenderIdentity(activeHost)) +
                 " (in forum outbox copies)\n";
  ShowForums(forumsDb, report);
}

}  // namespace

// Reads the file once and works on the bytes in memory. Unlike a missing FORUMS.DB, a missing
// HOSTS.DB is a problem and ends the listing, since there is no host to go on with.
void Show(const std::string& dir, Report* report) {
  const std::string hostsDb = platform::JoinPath(dir, kHostsDb);
  std::string host, bytes;
  const int error = ReadDatabase(hostsDb, &host, &bytes);
  if (error != 0) {
    report->Problem("cannot read HOSTS.DB: " + Describe(error, hostsDb));
    return;
  }
  report->out += "HOSTS.DB  " + textui::Cp437ToUtf8(hostsDb);
  if (host != hostsDb) report->out += " = " + ShownHostPath(host);
  report->out += "\n";

  // Holds a record from the file only if ShowHosts returns a number other than 0, so it must not
  // be used before that test.
  common::HostRecord activeHost;
  const size_t active = ShowHosts(bytes, &activeHost, report);
  // The hosts listed so far stay in the output; without an active host there is no directory to
  // derive file paths from.
  if (active == 0) {
    report->Problem("no active host: Kelvo stops with \"Unable to locate active Tarno Host\" "
                    "and Dravo's APPEND writes nothing");
    return;
  }
  report->out += "(* the active host: the first record marked active)\n\n";
  ShowActiveHost(active, activeHost, report);
}

}  // namespace tarnodb
