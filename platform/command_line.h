#ifndef PLATFORM_COMMAND_LINE_H_
#define PLATFORM_COMMAND_LINE_H_

// The words of a child's command line, for the pieces of this layer that run children;
// nothing outside platform/ includes it.

#include <string>
#include <string_view>
#include <vector>

namespace platform::internal {

enum class TokenKind { kWord, kInput, kOutput, kAppend };

// A word, or a redirection operator ("<", ">", ">>"), whose target is the word after it.
struct Token {
  TokenKind kind;
  std::string text;  // empty for an operator
};

// Splits `text` by the DOS C run-time rules (see SplitDosArguments). With `redirections`, an
// unquoted "<", ">" or ">>" also ends the word before it and stands as a token of its own.
std::vector<Token> Tokenize(std::string_view text, bool redirections);

struct CommandLine {
  // Every token of the parameter text; with the interpreter, of the whole line.
  std::vector<Token> tokens;
  // The words that are neither an operator nor its target, the program first. Empty, or an
  // empty program, when the line names none.
  std::vector<std::string> words;
};

// A direct run's program is the text before the first blank, or the first word when the line
// begins with a double quote; through the interpreter it is the first word, wherever the
// redirections stand.
CommandLine ParseCommandLine(std::string_view commandLine, bool throughInterpreter);

}  // namespace platform::internal

#endif  // PLATFORM_COMMAND_LINE_H_
