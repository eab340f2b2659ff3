#ifndef COMMON_MESSAGES_H_
#define COMMON_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

enum class Program { kKelvo, kDravo };

// Chooses the catalogue and the title prefix. Set once, first thing in main.
void SetProgram(Program program);
Program CurrentProgram();

// The kind of a message window; it chooses the title word.
enum class MessageKind { kInformation = 0, kWarning = 1, kError = 2 };

// The two argument slots that fill a message's placeholders, in the order the placeholders
// stand ("%s" takes a text, "%d" a signed 32-bit number). Callers fill them right before
// every ShowMessage.
void SetMessageText(int slot, std::string_view text);
void SetMessageNumber(int slot, int32_t value);

// The stored text of message `number` (1-based) of `program`'s catalogue; lines are separated
// by byte 13, and in Kelvo a line that begins with byte 3 is centred.
std::string_view MessageText(Program program, int number);
int MessageCount(Program program);

// Fills the placeholders of `format` from the slots; the result is cut to 255 characters.
std::string FormatMessage(std::string_view format);

// Cuts a formatted text into the window's lines (at most 10).
std::vector<std::string> CutIntoLines(std::string_view text);

// Shows message `number` in the message window and waits until the user closes it.
void ShowMessage(int number, MessageKind kind);

// Shows the usage window (Kelvo: messages 1 to 6; Dravo: 1 to 5) and ends with exit code 0.
[[noreturn]] void ShowUsage();

// Closes the program's open work files and ends with exit code 0; deletes and renames nothing.
[[noreturn]] void FatalExit();

}  // namespace common

#endif  // COMMON_MESSAGES_H_
