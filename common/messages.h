#ifndef COMMON_MESSAGES_H_
#define COMMON_MESSAGES_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

enum class Program { kKelvo, kDravo };

class Run;

// Kelvo's catalogue by name; the value is the message's number (1 to 6 are the usage lines).
enum class KelvoMessage : int {
  kCallError = 7,
  kExitCode = 8,
  kCannotLoadUserList = 9,
  kCannotAccessUserList = 10,
  kKeyRingNotAccessible = 11,
  kPgpNotAccessible = 12,
  kHostFileNotAccessible = 13,
  kWorkDirectoryInvalid = 14,
  kCannotStorePassword = 15,
  kCannotOpenForInput = 16,
  kCannotOpenForOutput = 17,
  kNoActiveHost = 18,
  kCannotOpen = 19,
  kCannotCreateBodyFile = 20,
  kCannotCloseBodyFile = 21,
  kCannotShowPickList = 22,
  kPickTitle = 23,
  kEncrypted = 24,
  kNotEncrypted = 25,
  kPlainProcessed = 26,
  kErrorClosing = 27,
  kCannotRename = 28,
  kCannotRemovePassword = 29,
  kForumFileNotAccessible = 30,
  kCopyError = 31,
  kCannotOpenOutbox = 32,
  kCannotStorePgpPath = 33,
  kUploadProcessed = 34,
  kPgpCommandLine = 35,
  kCannotModifyEnvironment = 36,
  kConfigChangeableByOthers = 37,
  kConfigPassReadableByOthers = 38,
};

// Dravo's catalogue by name; the value is the message's number (1 to 5 are the usage lines).
enum class DravoMessage : int {
  kPgpNotAccessible = 6,
  kViewerNotAccessible = 7,
  kWorkDirectoryInvalid = 8,
  kCannotStorePassword = 9,
  kCallError = 10,
  kExitCode = 11,
  kMessageFileNotFound = 12,
  kCannotRemovePassword = 13,
  kCannotAccessDecrypted = 14,
  kCannotAccessTemporary = 15,
  kHostFileNotAccessible = 16,
  kCannotAppend = 17,
  kWriteError = 18,
  kPgpCommandLine = 19,
  kCannotModifyEnvironment = 20,
  kCannotStorePgpPath = 21,
  kConfigChangeableByOthers = 22,
  kConfigPassReadableByOthers = 23,
};

// A message of the running program's catalogue. Code that both programs run names the
// message of each catalogue, and the running program's is shown; a message that one program
// lacks is named for the other alone.
class MessageId {
 public:
  constexpr MessageId(KelvoMessage kelvo) : kelvo_(static_cast<int>(kelvo)) {}
  constexpr MessageId(DravoMessage dravo) : dravo_(static_cast<int>(dravo)) {}
  constexpr MessageId(KelvoMessage kelvo, DravoMessage dravo)
      : kelvo_(static_cast<int>(kelvo)), dravo_(static_cast<int>(dravo)) {}

  // The number in `program`'s catalogue, 0 when the message is not one of its.
  constexpr int Number(Program program) const;

 private:
  int kelvo_ = 0;
  int dravo_ = 0;
};

constexpr int MessageId::Number(Program program) const {
  return program == Program::kKelvo ? kelvo_ : dravo_;
}

// The kind of a message window; it chooses the title word.
enum class MessageKind { kInformation = 0, kWarning = 1, kError = 2 };

// One argument of a message: a text, cut to 255 characters, or a signed 32-bit number.
class MessageArg {
 public:
  MessageArg() = default;
  MessageArg(std::string_view text);
  MessageArg(const std::string& text) : MessageArg(std::string_view(text)) {}
  MessageArg(const char* text) : MessageArg(std::string_view(text)) {}
  MessageArg(int32_t number) : number_(number) {}

  // What a "%s" takes: empty for a number.
  const std::string& text() const { return text_; }
  // What a "%d" takes: 0 for a text.
  int32_t number() const { return number_; }

 private:
  std::string text_;
  int32_t number_ = 0;
};

// The two argument slots of one message, handed to ShowMessage with it. The placeholders take
// the slots in the order they stand ("%s" a text, "%d" a number); a placeholder that finds the
// other kind takes an empty text or 0, and so does one whose slot was not given; a third
// placeholder takes nothing.
class MessageArgs {
 public:
  MessageArgs() = default;
  MessageArgs(MessageArg first) : slots_{std::move(first), MessageArg()} {}
  MessageArgs(MessageArg first, MessageArg second) : slots_{std::move(first), std::move(second)} {}

  // Slot 1 or 2; null for any other.
  const MessageArg* Slot(int slot) const;

 private:
  std::array<MessageArg, 2> slots_;
};

// The stored text of message `number` (1-based) of `program`'s catalogue; lines are separated
// by byte 13, and in Kelvo a line that begins with byte 3 is centred.
std::string_view MessageText(Program program, int number);
int MessageCount(Program program);

// Fills the placeholders of `format` from `args`; the result is cut to 255 characters.
std::string FormatMessage(std::string_view format, const MessageArgs& args);

// Cuts a formatted text into the window's lines (at most 10).
std::vector<std::string> CutIntoLines(std::string_view text);

// Shows the message of the run's program, its placeholders filled from `args`, in a message
// window on the run's console, titled with the program's name and the kind, and waits until
// the user closes it.
void ShowMessage(Run& run, MessageId message, MessageKind kind, const MessageArgs& args = {});

// Shows the usage window (Kelvo: messages 1 to 6; Dravo: 1 to 5), closes the console and ends
// with exit code 0.
[[noreturn]] void ShowUsage(Run& run);

// The end of a run on a fatal error: closes the run's open work files and its console, deletes
// the files the run made that must not outlive a failed run (Run::RemoveMadeFiles: a partial
// ".R$P", the plain-text work files), writes the report lines the run holds by then
// (WriteRunReport) and ends with exit code 0. Nothing else is deleted or renamed: the outgoing
// file and MAIL.PGP stay.
[[noreturn]] void FatalExit(Run& run);

// Shows `message` as an Error, then ends the run through FatalExit.
[[noreturn]] void FatalError(Run& run, MessageId message, const MessageArgs& args = {});

}  // namespace common

#endif  // COMMON_MESSAGES_H_
