/*
 * Splits a child's command line into words and, for the interpreter, redirection operators.
 * ParseCommandLine decides where the program's name ends and passes the text to Tokenize, which
 * skips blanks and has ReadWord take one word at a time. The words are then gathered from the
 * tokens, without operators and targets.
 */
#include "platform/command_line.h"

namespace platform::internal {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one word from `text` at `*i`, leaving `*i` on what ended it.
std::string ReadWord(std::string_view text, bool redirections, size_t* i) {
  std::string word;
  bool quoted = false;
  while (*i < text.size()) {
    char c = text[*i];
    if (c == '\\') {
      // Backslashes are special only before a double quote: each pair gives one, and an odd one
      // left over makes the quote literal. Three and a quote give one backslash and a quote; after
      // two, the quote still opens or closes.
      size_t count = 0;
      while (*i < text.size() && text[*i] == '\\') {
        ++count;
        ++*i;
      }
      if (*i < text.size() && text[*i] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) {
          word.push_back('"');
          ++*i;
        }
      } else {
        word.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++*i;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    if (!quoted && redirections && (c == '<' || c == '>')) break;
    word.push_back(c);
    ++*i;
  }
  return word;
}

}  // namespace

std::vector<Token> Tokenize(std::string_view text, bool redirections) {
  std::vector<Token> tokens;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    if (redirections && (text[i] == '<' || text[i] == '>')) {
      if (text[i] == '<') {
        tokens.push_back({TokenKind::kInput, {}});
        ++i;
      } else if (i + 1 < text.size() && text[i + 1] == '>') {
        tokens.push_back({TokenKind::kAppend, {}});
        i += 2;
      } else {
        tokens.push_back({TokenKind::kOutput, {}});
        ++i;
      }
      continue;
    }
    // Two quotes with nothing between them still make a word, an empty one.
    tokens.push_back({TokenKind::kWord, ReadWord(text, redirections, &i)});
  }
  return tokens;
}

CommandLine ParseCommandLine(std::string_view commandLine, bool throughInterpreter) {
  CommandLine line;
  if (throughInterpreter) {
    line.tokens = Tokenize(commandLine, true);
  } else if (!commandLine.empty() && commandLine[0] == '"') {
    // A program path quoted to keep its blanks: the first word by the same rules.
    line.tokens = Tokenize(commandLine, false);
  } else {
    // Only a space ends the program here, not a tab; without one, the whole line is the program.
    size_t blank = commandLine.find(' ');
    line.words.emplace_back(commandLine.substr(0, blank));
    if (blank != std::string_view::npos) line.tokens = Tokenize(commandLine.substr(blank), false);
  }
  for (size_t i = 0; i < line.tokens.size(); ++i) {
    if (line.tokens[i].kind != TokenKind::kWord) {
      // Skips the operator's target too; an operator at the end has none, and the loop simply
      // ends.
      ++i;
      continue;
    }
    line.words.push_back(line.tokens[i].text);
  }
  return line;
}

}  // namespace platform::internal
