#include "tarnodb/tarnodb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>

#include "common/records.h"
#include "common/text_limits.h"
#include "platform/paths.h"
#include "textui/cp437.h"

namespace tarnodb {
namespace {

using common::DosPath;

constexpr char kHostsDb[] = "HOSTS.DB";
constexpr char kForumsDb[] = "FORUMS.DB";

// A string field: where its length byte stands and how much room it has before the next
// field (the most a record can hold there).
struct Field {
  const char* name;
  size_t offset;
  size_t room;
};
// HOSTS.DB: user name, account id, directory, outbox file.
constexpr Field kHostUser{"user name", 83, 30};
constexpr Field kHostAccount{"account id", 114, 141};
constexpr Field kHostDirectory{"directory", 256, 283};
constexpr Field kHostOutbox{"outbox file", 541, 226};
// FORUMS.DB: name, directory, outbox file.
constexpr Field kForumName{"name", 41, 27};
constexpr Field kForumDirectory{"directory", 384, 81};
constexpr Field kForumOutbox{"outbox file", 467, 255};

// What one command reports: the text for the user, the faults, and whether any fault is one
// to mend.
struct Report {
  std::string out;
  std::string err;
  bool problem = false;

  void Problem(const std::string& text) {
    err += "tarnodb: " + text + "\n";
    problem = true;
  }
};

// A record's text for a terminal: code page 437 as UTF-8 glyphs, so that no byte of a damaged
// record acts on the terminal.
std::string Shown(std::string_view cp437) { return "\"" + textui::Cp437ToUtf8(cp437) + "\""; }

// A host path for a terminal: control bytes as "?".
std::string ShownHostPath(std::string_view path) {
  std::string shown(path);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// Command-line text (UTF-8) as code page 437; false when a character has no code page 437
// glyph or the text is no UTF-8.
bool ToCp437(std::string_view utf8, std::string* cp437) {
  cp437->clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c;
    if (!textui::NextUtf8(utf8, &pos, &c)) return false;
    int byte = (c >= 0x20 && c < 0x7F) ? static_cast<int>(c) : textui::Cp437FromGlyph(c);
    if (byte < 0x20 || byte == 0x7F) return false;  // no control bytes in a record's text
    cp437->push_back(static_cast<char>(byte));
  }
  return true;
}

// The whole file at `path` (DOS form or host form). Result: 0, or an errno value; ENOENT
// when it does not exist. `*hostPath` is where it lies on this machine.
int ReadWhole(const std::string& path, std::string* hostPath, std::string* bytes) {
  if (platform::ToHostPath(path, hostPath) != 0) return ENODEV;
  int fd = open(hostPath->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      int error = errno;
      close(fd);
      return error;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return 0;
}

std::string Describe(int error, const std::string& path) {
  if (error == ENODEV) {
    return "the drive of " + path + " is not in DOS_DRIVES (now \"" +
           platform::HostEnvironmentValue("DOS_DRIVES") + "\")";
  }
  return path + ": " + std::strerror(error);
}

// Replaces the file at `hostPath` with `bytes` through a new file beside it, so that a
// failure leaves the old file whole. An existing file keeps its mode.
bool WriteWhole(const std::string& hostPath, const std::string& bytes, Report* report) {
  std::string temporary = hostPath + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    report->Problem("cannot write beside " + hostPath + ": " + std::strerror(errno));
    return false;
  }
  struct stat old;
  mode_t mode = stat(hostPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(put);
  }
  int error = ok ? 0 : errno;
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), hostPath.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    report->Problem("cannot write " + hostPath + ": " + std::strerror(error != 0 ? error : EIO));
  }
  return ok;
}

// Faults of one record's string fields: a length byte that runs past the field's room, a
// directory that Kelvo and Dravo would have to cut.
void CheckFields(const std::string& what, std::string_view record,
                 std::initializer_list<Field> fields, const std::string& directory,
                 Report* report) {
  for (const Field& field : fields) {
    size_t length = static_cast<unsigned char>(record[field.offset]);
    if (length > field.room) {
      report->Problem(what + ": the " + field.name + " says it holds " + std::to_string(length) +
                      " characters, more than its field's " + std::to_string(field.room) +
                      "; the bytes after the field are read as part of it");
    }
  }
  if (directory.size() > common::kMaxPath) {
    report->Problem(what + ": the directory has " + std::to_string(directory.size()) +
                    " characters; Kelvo and Dravo use at most 79 and never write under a cut path");
  }
}

// One file of the active host or a forum, as Kelvo or Dravo will name it, where it lies here
// and whether it is there.
void ShowFile(const std::string& label, const std::string& use, const DosPath& path,
              const std::string& whenMissing, Report* report, const std::string& indent = "  ") {
  report->out += indent + label + std::string(label.size() < 13 ? 13 - label.size() : 1, ' ') +
                 use + "\n";
  const std::string pathIndent = indent + "    ";
  report->out += pathIndent + textui::Cp437ToUtf8(path.text);
  if (path.cut) {
    report->out += "  [cut at 79 characters]\n";
    report->Problem(label + ": the path is longer than 79 characters; Kelvo and Dravo will not use it");
    return;
  }
  std::string host;
  if (platform::ToHostPath(path.text, &host) != 0) {
    report->out += "  [not on this machine: its drive is not in DOS_DRIVES]\n";
    report->Problem(Describe(ENODEV, textui::Cp437ToUtf8(path.text)));
    return;
  }
  struct stat status;
  if (stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    report->out += "  [exists, " + std::to_string(status.st_size) + " bytes]\n";
  } else if (stat(host.c_str(), &status) == 0) {
    report->out += "  [not a file]\n";
    report->Problem(label + ": " + ShownHostPath(host) + " is not a plain file");
  } else {
    report->out += "  [missing" + (whenMissing.empty() ? "" : ": " + whenMissing) + "]\n";
  }
  if (host != path.text) report->out += pathIndent + "= " + ShownHostPath(host) + "\n";
}

void ShowForums(const DosPath& forumsDb, Report* report) {
  std::string host, bytes;
  int error = ReadWhole(forumsDb.text, &host, &bytes);
  if (error == ENOENT) return;  // ShowFile said so
  report->out += "\nFORUMS.DB  " + textui::Cp437ToUtf8(forumsDb.text) + "\n";
  if (error != 0) {
    report->Problem("cannot read " + Describe(error, forumsDb.text));
    return;
  }
  const size_t count = bytes.size() / common::kForumRecordSize;
  if (count == 0) report->out += "  no forums\n";
  for (size_t k = 0; k < count; ++k) {
    const std::string_view record =
        std::string_view(bytes).substr(k * common::kForumRecordSize, common::kForumRecordSize);
    const common::ForumRecord forum = common::DecodeForumRecord(record);
    const std::string what = "forum " + std::to_string(k + 1);
    report->out += "  " + what + "  " + Shown(forum.name) +
                   (forum.active ? "  active" : "  inactive: the forum pass skips it") + "\n";
    report->out += "    directory " + Shown(forum.directory) + ", outbox " +
                   (forum.saveOutbox ? Shown(forum.outboxFile) : std::string("off")) + "\n";
    CheckFields(what, record, {kForumName, kForumDirectory, kForumOutbox}, forum.directory,
                report);
    if (forum.name.empty()) report->Problem(what + ": the name is empty, so are its file names");
    if (!forum.active) continue;
    const DosPath base = common::ForumBasePath(forum);
    ShowFile("outgoing", "the forum's outgoing file (Kelvo's FORUM=1)",
             common::ExtendPath(base, ".REP"), "nothing to send", report, "    ");
    ShowFile("backup", "its backup (Kelvo's BAK=1)", common::ExtendPath(base, ".BAK"), "",
             report, "    ");
    if (forum.saveOutbox) {
      ShowFile("outbox", "copies of what Kelvo replaced (OUTBOX=F or B)",
               common::ForumOutboxPath(forum), "Kelvo creates it", report, "    ");
    }
  }
  if (bytes.size() % common::kForumRecordSize != 0) {
    report->Problem("FORUMS.DB ends in " + std::to_string(bytes.size() % common::kForumRecordSize) +
                    " bytes that are no whole record; Kelvo stops reading there");
  }
}

void Show(const std::string& dir, Report* report) {
  const std::string hostsDb = platform::JoinPath(dir, kHostsDb);
  std::string host, bytes;
  int error = ReadWhole(hostsDb, &host, &bytes);
  if (error != 0) {
    report->Problem("cannot read HOSTS.DB: " + Describe(error, hostsDb));
    return;
  }
  report->out += "HOSTS.DB  " + textui::Cp437ToUtf8(hostsDb);
  if (host != hostsDb) report->out += " = " + ShownHostPath(host);
  report->out += "\n";

  const size_t count = bytes.size() / common::kHostRecordSize;
  if (count == 0) report->out += "  no hosts\n";
  size_t active = 0;
  common::HostRecord activeHost;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view record =
        std::string_view(bytes).substr(k * common::kHostRecordSize, common::kHostRecordSize);
    const common::HostRecord recordHost = common::DecodeHostRecord(record);
    const bool firstActive = recordHost.active && active == 0;
    if (firstActive) {
      active = k + 1;
      activeHost = recordHost;
    }
    const std::string what = "host " + std::to_string(k + 1);
    report->out += std::string(firstActive ? "* " : "  ") + what + "  user " +
                   Shown(recordHost.userName) + ", account " + Shown(recordHost.accountId) +
                   (recordHost.active && !firstActive ? "  (also marked active; not used)" : "") +
                   "\n";
    report->out += "    directory " + Shown(recordHost.directory) + ", outbox " +
                   (recordHost.saveOutbox ? Shown(recordHost.outboxFile) : std::string("off")) +
                   "\n";
    CheckFields(what, record, {kHostUser, kHostAccount, kHostDirectory, kHostOutbox},
                recordHost.directory, report);
  }
  if (bytes.size() % common::kHostRecordSize != 0) {
    report->Problem("HOSTS.DB ends in " + std::to_string(bytes.size() % common::kHostRecordSize) +
                    " bytes that are no whole record; Kelvo and Dravo stop reading there");
  }
  if (active == 0) {
    report->Problem("no active host: Kelvo stops with \"Unable to locate active Tarno Host\" "
                    "and Dravo's APPEND writes nothing");
    return;
  }
  report->out += "(* the active host: the first record marked active)\n\n";

  report->out += "The active host, host " + std::to_string(active) +
                 ", and the files Kelvo and Dravo use:\n";
  const DosPath hostDirectory = common::HostDirectory(activeHost);
  ShowFile("TARMAIL.REP", "outgoing mail; Kelvo encrypts its marked messages",
           common::MailFilePath(hostDirectory, ".REP"), "no mail to send", report);
  ShowFile("TARMAIL.BAK", "the outgoing mail before Kelvo's last change (BAK=1)",
           common::MailFilePath(hostDirectory, ".BAK"), "", report);
  ShowFile("TARMAIL.MSG", "incoming mail; Dravo's APPEND=Y adds to it",
           common::MailFilePath(hostDirectory, ".MSG"),
           "Dravo's APPEND needs it: create it empty", report);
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

// The options of add-host and add-forum: "--name value" pairs and bare flags.
struct Options {
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;

  bool Has(const std::string& name) const { return values.count(name) > 0; }
  std::string Value(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
  bool Flag(const std::string& name) const { return flags.count(name) > 0; }
};

bool ParseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& valueNames,
                  const std::vector<std::string>& flagNames, Options* options, Report* report) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool known = false;
    for (const std::string& name : valueNames) {
      if (arg != name) continue;
      known = true;
      if (i + 1 >= args.size()) {
        report->err += "tarnodb: " + arg + " needs a value\n";
        return false;
      }
      std::string cp437;
      if (!ToCp437(args[i + 1], &cp437)) {
        report->err += "tarnodb: the value of " + arg +
                       " holds a control character or one that code page 437 lacks\n";
        return false;
      }
      options->values[name] = cp437;
      ++i;
    }
    for (const std::string& name : flagNames) {
      if (arg == name) {
        known = true;
        options->flags[name] = true;
      }
    }
    if (!known) {
      report->err += "tarnodb: unknown option \"" + arg + "\" (tarnodb --help)\n";
      return false;
    }
  }
  return true;
}

// A text for a field of `room` characters (at most 79 for a directory); false, reported, when
// it does not fit: a record is never written with a text cut.
bool Fits(const std::string& option, const std::string& text, size_t room, Report* report) {
  if (text.size() <= room) return true;
  report->err += "tarnodb: " + option + " is " + std::to_string(text.size()) +
                 " characters long; the record has room for " + std::to_string(room) + "\n";
  return false;
}

// Appends `record` to the file of `recordSize`-byte records at `path`; with `onlyActive`, the
// active flag (byte 0) of every record before it is cleared.
bool AppendRecord(const std::string& path, size_t recordSize, const std::string& record,
                  bool onlyActive, size_t* number, Report* report) {
  std::string host, bytes;
  int error = ReadWhole(path, &host, &bytes);
  if (error == ENOENT) {
    bytes.clear();
  } else if (error != 0) {
    report->Problem("cannot read " + Describe(error, path));
    return false;
  }
  if (bytes.size() % recordSize != 0) {
    report->Problem(ShownHostPath(host) + " ends in " + std::to_string(bytes.size() % recordSize) +
                    " bytes that are no whole record; nothing written (mend or remove it first)");
    return false;
  }
  if (onlyActive) {
    for (size_t at = 0; at < bytes.size(); at += recordSize) bytes[at] = '\0';
  }
  bytes += record;
  *number = bytes.size() / recordSize;
  return WriteWhole(host, bytes, report);
}

int AddHost(const std::vector<std::string>& args, Report* report) {
  Options options;
  if (args.size() < 2 ||
      !ParseOptions(args, 2, {"--user", "--account", "--dir", "--outbox"}, {"--active"}, &options,
                    report)) {
    if (args.size() < 2) report->err += "tarnodb: add-host needs Tarno's directory\n";
    return kUsage;
  }
  common::HostRecord host;
  host.active = options.Flag("--active");
  host.userName = options.Value("--user");
  host.accountId = options.Value("--account");
  host.directory = options.Value("--dir");
  host.outboxFile = options.Value("--outbox");
  host.saveOutbox = options.Has("--outbox");
  if (!options.Has("--dir")) {
    report->err += "tarnodb: add-host needs --dir, the directory of the host's mail files\n";
    return kUsage;
  }
  if (!Fits("--user", host.userName, kHostUser.room, report) ||
      !Fits("--account", host.accountId, kHostAccount.room, report) ||
      !Fits("--dir", host.directory, common::kMaxPath, report) ||
      !Fits("--outbox", host.outboxFile, kHostOutbox.room, report)) {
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
    if (args.size() < 2) report->err += "tarnodb: add-forum needs the host's directory\n";
    return kUsage;
  }
  common::ForumRecord forum;
  forum.name = options.Value("--name");
  forum.active = !options.Flag("--inactive");
  forum.directory = options.Has("--dir") ? options.Value("--dir") : args[1];
  forum.outboxFile = options.Value("--outbox");
  forum.saveOutbox = options.Has("--outbox");
  if (forum.name.empty()) {
    report->err += "tarnodb: add-forum needs --name, the forum's name\n";
    return kUsage;
  }
  if (!Fits("--name", forum.name, kForumName.room, report) ||
      !Fits("--dir", forum.directory, common::kMaxPath, report) ||
      !Fits("--outbox", forum.outboxFile, kForumOutbox.room, report)) {
    return kUsage;
  }
  size_t number = 0;
  if (!AppendRecord(platform::JoinPath(args[1], kForumsDb), common::kForumRecordSize,
                    common::EncodeForumRecord(forum), false, &number, report)) {
    return kProblem;
  }
  report->out += "FORUMS.DB: forum " + std::to_string(number) + " added" +
                 (forum.active ? "" : ", inactive") + "\n";
  return kOk;
}

}  // namespace

std::string HelpText() {
  return R"(Usage:
  tarnodb show DIR
  tarnodb add-host DIR --dir HOSTDIR [--active] [--user NAME] [--account ID] [--outbox FILE]
  tarnodb add-forum HOSTDIR --name NAME [--dir FORUMDIR] [--inactive] [--outbox FILE]
  tarnodb --help

Shows and writes Tarno's HOSTS.DB and FORUMS.DB as Kelvo and Dravo read them.

show DIR       DIR is Tarno's directory, the one that holds HOSTS.DB (Kelvo's and Dravo's
               TARNO). Lists its hosts, the active one marked "*"; for the active host the
               files Kelvo and Dravo use (TARMAIL.REP, TARMAIL.BAK, TARMAIL.MSG, FORUMS.DB,
               the outbox file), where each lies on this machine and whether it exists; then
               the forums of FORUMS.DB with their outgoing files.
add-host DIR   appends a host to DIR/HOSTS.DB (made when missing):
  --dir HOSTDIR    the directory of the host's mail files, as Tarno writes it (C:\TARNO\MAIL);
                   at most 79 characters
  --active         the host becomes the active one: every other record's active flag is
                   cleared
  --user NAME      your name on this host (at most 30 characters)
  --account ID     your account id on this host (at most 141 characters)
  --outbox FILE    the host keeps copies of outgoing mail in FILE, a name in HOSTDIR;
                   without it the host's outbox is off
add-forum HOSTDIR  appends a forum to HOSTDIR/FORUMS.DB (made when missing), HOSTDIR being
               the active host's directory as "show" prints it:
  --name NAME      the forum's name (at most 27 characters); its first 8 characters name the
                   forum's files: NAME.REP, NAME.BAK
  --dir FORUMDIR   the directory of the forum's files (at most 79 characters); default HOSTDIR
  --inactive       the forum pass skips the forum (default: active)
  --outbox FILE    the forum keeps copies of outgoing messages in FILE, a name in FORUMDIR

Directories may be in DOS form (C:\TARNO), found on this machine through the environment
variable DOS_DRIVES (DOS_DRIVES='C=/home/ann/dos/c'), or host paths. Texts are written to the
records in code page 437. A file is replaced whole through a new file beside it.

Exit status: 0 all well, 1 a problem was reported (a file that cannot be read or written, a
bad record, no active host), 2 a wrong command line.
)";
}

int Run(const std::vector<std::string>& args, std::string* out, std::string* err) {
  Report report;
  int status = kOk;
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    report.out = HelpText();
  } else if (command == "show" && args.size() == 2) {
    Show(args[1], &report);
    status = report.problem ? kProblem : kOk;
  } else if (command == "add-host") {
    status = AddHost(args, &report);
  } else if (command == "add-forum") {
    status = AddForum(args, &report);
  } else {
    report.err = args.empty() ? "tarnodb: no command\n"
                              : "tarnodb: unknown command line; see tarnodb --help\n";
    report.err += HelpText().substr(0, HelpText().find("\n\n") + 1);
    status = kUsage;
  }
  *out += report.out;
  *err += report.err;
  return status;
}

}  // namespace tarnodb
