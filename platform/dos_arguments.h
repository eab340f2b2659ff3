#ifndef PLATFORM_DOS_ARGUMENTS_H_
#define PLATFORM_DOS_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter text by the DOS C run-time rules: blanks separate; double quotes group
// and are removed; 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal
// quote; other backslashes are literal.
std::vector<std::string> SplitDosArguments(std::string_view text);

// `text` as one word of a DOS command line: in double quotes, a quote inside written as \",
// and the backslashes before a quote or before the closing quote doubled, so that the DOS C
// run-time rules (SplitDosArguments) give back exactly `text` as one argument, whatever
// quotes, blanks and backslashes it holds.
std::string QuoteDosArgument(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_DOS_ARGUMENTS_H_
