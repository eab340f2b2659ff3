/*
 * Turns a message number and up to two arguments into a window on the run's console, and ends the
 * run after the usage window or a fatal error. The text is looked up in the running program's
 * table, its placeholders are filled, the result is cut into lines, and RunWindow lays these out
 * and waits until the window is closed. Usage texts skip the filling and cutting, as each is one
 * line already. Both endings call std::exit, which does not destroy the callers' local objects, so
 * files and console are dealt with before it.
 */
#include "common/messages.h"

#include <array>
#include <cstdlib>

#include "common/env_block.h"
#include "common/message_window.h"
#include "common/run.h"
#include "common/run_report.h"
#include "common/text_limits.h"
#include "common/work_files.h"
#include "textui/console.h"
#include "textui/dialog.h"

namespace common {

namespace {

// "\003" (octal, so that no following letter is taken into the escape) marks a centred line.
constexpr std::array<std::string_view, 38> kKelvoCatalogue = {
    "\003Kelvo 1.0c",
    "Scans Tarno outgoing mail files for messages to encrypt with PGP.",
    "These message are extracted and handed to PGP for encryption.",
    "The encrypted messages are then inserted in the outgoing mail file",
    "and replace the plain-text message. The header block remains intact.",
    "Optional control PGP strings may be defined in the file KELVO.CFG.",
    "\003Error %d while calling\r\003%s",
    "\003Program %s \r\003returned exit code %d",
    "\003Unable to load user list",
    "\003Unable to access user list",
    "\003Public Key ring\r\003%s\r\003is not accessible.",
    "\003Encryption program\r\003%s\r\003is not accessible.",
    "\003Tarno host file\r\003%s\r\003is not accessible.",
    "\003Temporary work directory\r\003%s\r\003is invalid.",
    "\003Unable to store encryption password in environment",
    "\003Unable to open\r\003%s\r\003for input.",
    "\003Unable to open\r\003%s\r\003for output.",
    "\003Unable to locate active Tarno Host in\r\003%s",
    "\003Unable to open\r\003%s",
    "\003Unable to open output file\r\003to encrypter\r\003%s",
    "\003Unable to close output file\r\003to encrypter\r\003%s",
    "\003Unable to display pick list of recipients",
    " Match: %s ",
    "To: %s\rSb: %s\r\r\003Encrypted message processed.",
    "To: %s\rSb: %s\r\r\003Message NOT encrypted!",
    "To: %s\rSb: %s\r\r\003Plain message processed.",
    "\003Error closing %s",
    "\003Unable to rename TARMAIL main or temporary file",
    "\003Unable to remove password from environment",
    "\003Tarno forum file\r\003%s\r\003is NOT accessible.",
    "\003Error %d while copying message to\r\003%s",
    "\003Unable to open Outbox file\r\003%s\r\003to save outgoing messages.",
    "\003Unable to store path to PGP in environment",
    "To: %s\rSb: %s\r\r\003File upload processed.",
    "Command line to PGP:\r%s",
    "\003Unable to modify environment for extra data.",
    "\003KELVO.CFG\r\003%s\r\003can be changed by other users.\r\003Make it writable by you alone.",
    "\003KELVO.CFG\r\003%s\r\003holds a pass phrase that others can read.",
};

// The order is the numbering: the entry at index k is message k + 1, so a text put in before
// others moves them away from their DravoMessage names. No line carries byte 3, because Dravo's
// windows are centred as a whole or not at all, by the Centring value passed.
constexpr std::array<std::string_view, 23> kDravoCatalogue = {
    "Dravo 1.0a",
    "Purpose is to activate PGP with proper parameters to decode one",
    "or more messages written to a temporary directory by an Tarno macro",
    "and to display the message(s) with LIST.COM. Optional control PGP",
    "strings may be defined in the file KELVO.CFG, shared with Kelvo.",
    "Decryption program\r%s\ris not accessible.",
    "Viewer program\r%s\ris not accessible.",
    "Temporary work directory\r%s\ris invalid.",
    "Unable to store encryption password in environment",
    "Error %d while calling\r%s",
    "Program %s\rreturned exit code %d",
    "Message file\r%s\rnot found.\rNothing to process.",
    "Unable to remove encryption password from environment",
    "Unable to access decrypted message file\r%s",
    "Unable to access temporary message file\r%s",
    "Tarno host file\r%s\ris not accessible.",
    "Unable to append to message file\r%s",
    "Error %d while writing to message file\r%s",
    "Command line to PGP:\r%s",
    "Unable to modify environment for extra data.",
    "Unable to store path to PGP in environment",
    "KELVO.CFG\r%s\rcan be changed by other users.\rMake it writable by you alone.",
    "KELVO.CFG\r%s\rholds a pass phrase that others can read.",
};

// The usage texts are the first entries of each table; the named messages start right after them,
// at 7 for Kelvo and 6 for Dravo.
constexpr int kKelvoUsageLines = 6;
constexpr int kDravoUsageLines = 5;

// Longer texts never reach the window in one line: they are broken after this many characters.
constexpr size_t kLineWidth = 69;
// Whatever is left after the tenth line is dropped. Width alone cannot reach this: 255 characters
// without a break make four lines of 69, 69, 69 and 48.
constexpr size_t kMaxLines = 10;

// Position (1-based) of the first line break in `text`, 0 when there is none.
size_t BreakPosition(const std::string& text) {
  // One more than the index, so that 0 is free to mean no break; the value is also the number of
  // characters to erase, the break included.
  size_t at = text.find('\r');
  return at == std::string::npos ? 0 : at + 1;
}

// Step of the cut when no line break follows: a long rest is broken after its 69th character.
size_t NextLineEnd(std::string* rest) {
  size_t i = BreakPosition(*rest);
  if (i == 0 && rest->size() > kLineWidth) {
    // The break is put into the text itself, so the caller cuts a long rest just as it cuts at a
    // stored break: 70 characters become 69, a break and 1, and the result is 70.
    rest->insert(kLineWidth, 1, '\r');
    i = kLineWidth + 1;
  }
  return i;
}

void RunWindow(Run& run, const std::vector<std::string>& lines, Centring centring,
               MessageKind kind) {
  textui::Console& console = run.console();
  textui::DialogLayout spec = MessageWindowLayout(lines, centring, WindowTitle(run.program(), kind),
                                                  console.screen().width());
  // Whether Enter, Esc or a failure of the window ended it makes no difference to the caller.
  textui::RunDialog(console, spec);
}

}  // namespace

MessageArg::MessageArg(std::string_view text) : text_(CutText(text)) {}

const MessageArg* MessageArgs::Slot(int slot) const {
  if (slot < 1 || slot > static_cast<int>(slots_.size())) return nullptr;
  return &slots_[slot - 1];
}

std::string_view MessageText(Program program, int number) {
  // Number 0, which MessageId gives for a message the program lacks, ends here as an empty text
  // instead of an index before the table.
  if (number < 1 || number > MessageCount(program)) return {};
  return program == Program::kKelvo ? kKelvoCatalogue[number - 1] : kDravoCatalogue[number - 1];
}

int MessageCount(Program program) {
  return static_cast<int>(program == Program::kKelvo ? kKelvoCatalogue.size()
                                                     : kDravoCatalogue.size());
}

std::string FormatMessage(std::string_view format, const MessageArgs& args) {
  std::string out;
  int next = 1;
  // The length is tested before each step, so one argument may still carry the text past the
  // limit, for example from 17 to 272; CutText below brings it back.
  for (size_t i = 0; i < format.size() && out.size() < kMaxText; ++i) {
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'd')) {
      const MessageArg* slot = args.Slot(next++);
      if (slot != nullptr) {
        if (format[i + 1] == 's') {
          out += slot->text();
        } else {
          out += std::to_string(slot->number());
        }
      }
      // Steps over the letter; the loop steps over the percent sign. The argument's text went
      // straight to the output, so a "%d" inside it is not filled.
      ++i;
      continue;
    }
    out += format[i];
  }
  return CutText(out);
}

std::vector<std::string> CutIntoLines(std::string_view text) {
  std::string rest(text);
  std::vector<std::string> lines;
  size_t i = NextLineEnd(&rest);
  // Zero means at most 69 characters and no break: the text is the one line, even when it is
  // empty.
  if (i == 0) {
    lines.push_back(rest);
    return lines;
  }
  while (i != 0 && lines.size() < kMaxLines) {
    std::string line = rest.substr(0, i - 1);
    lines.push_back(line.empty() ? " " : line);
    rest.erase(0, i);
    i = NextLineEnd(&rest);
    // The last piece has no break, so one is assumed just past its end: for "y" i is 2, substr
    // takes 1 character and erase stops at the end. An empty rest leaves 0, so a closing break
    // adds no line.
    if (i == 0 && !rest.empty()) i = rest.size() + 1;
  }
  return lines;
}

void ShowMessage(Run& run, MessageId message, MessageKind kind, const MessageArgs& args) {
  const Program program = run.program();
  std::vector<std::string> lines =
      CutIntoLines(FormatMessage(MessageText(program, message.Number(program)), args));
  RunWindow(run, lines, program == Program::kKelvo ? Centring::kMarked : Centring::kAll, kind);
}

void ShowUsage(Run& run) {
  const Program program = run.program();
  const int count = program == Program::kKelvo ? kKelvoUsageLines : kDravoUsageLines;
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.emplace_back(MessageText(program, n));
  RunWindow(run, lines, program == Program::kKelvo ? Centring::kMarked : Centring::kNone,
            MessageKind::kInformation);
  run.CloseConsole();
  std::exit(0);
}

void FatalExit(Run& run) {
  run.RemoveMadeFiles();
  // The copy of the environment block may hold the pass phrase.
  ReleaseEnvironment(&run.foundEnvironment());
  run.CloseConsole();
  WriteRunReport(run);
  std::exit(0);
}

void FatalError(Run& run, MessageId message, const MessageArgs& args) {
  // The window comes first because FatalExit closes the console it is drawn on.
  ShowMessage(run, message, MessageKind::kError, args);
  FatalExit(run);
}

}  // namespace common
