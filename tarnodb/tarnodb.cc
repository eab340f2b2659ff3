/*
 * Turns a command line into one call of Show, AddHost or AddForum and its result into an exit
 * status. The commands write into a local Report, whose two texts are handed to the caller at the
 * end, whatever the outcome. A line that fits no command gets a message and the short usage, which
 * is cut from the help text.
 */
#include "tarnodb/tarnodb.h"

#include "tarnodb/add_records.h"
#include "tarnodb/report.h"
#include "tarnodb/show.h"

namespace tarnodb {

// Run prints the part before the first blank line as the short usage, so the command forms must
// stay together at the top with no blank line among them.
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
  // An empty command line becomes an empty command, which matches no branch and so ends in the
  // usage error without touching args[0].
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    report.out = HelpText();
  } else if (command == "show" && args.size() == 2) {
    Show(args[1], &report);
    // Show returns nothing, so the status comes from the flag that Problem sets. The two add
    // commands return their status themselves.
    status = report.problem ? kProblem : kOk;
  } else if (command == "add-host") {
    // The arguments are passed on whole, with the command still at index 0.
    status = AddHost(args, &report);
  } else if (command == "add-forum") {
    status = AddForum(args, &report);
  } else {
    // Also reached by "show" with no directory or with too many words, since that branch asks for
    // exactly two.
    report.Usage(args.empty() ? "no command" : "unknown command line; see tarnodb --help");
    // The + 1 keeps the line end of the last usage line and drops the blank line after it.
    report.err += HelpText().substr(0, HelpText().find("\n\n") + 1);
    status = kUsage;
  }
  *out += report.out;
  *err += report.err;
  return status;
}

}  // namespace tarnodb
