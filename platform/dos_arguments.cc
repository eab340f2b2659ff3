#include "platform/dos_arguments.h"

#include "platform/command_line.h"

namespace platform {

std::vector<std::string> SplitDosArguments(std::string_view text) {
  std::vector<std::string> words;
  for (internal::Token& token : internal::Tokenize(text, false)) {
    words.push_back(std::move(token.text));
  }
  return words;
}

std::string QuoteDosArgument(std::string_view text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // n backslashes before a quote stand for themselves only as 2n, and the quote needs one
    // more; elsewhere they are literal.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace platform
