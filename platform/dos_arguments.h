#ifndef PLATFORM_DOS_ARGUMENTS_H_
#define PLATFORM_DOS_ARGUMENTS_H_

#include <string>
#include <string_view>

namespace platform {

// `text` as one word of a DOS command line: in double quotes, a quote inside written as \",
// and the backslashes before a quote or before the closing quote doubled, so that the DOS C
// run-time rules (SplitDosArguments in child.h) give back exactly `text` as one argument,
// whatever quotes, blanks and backslashes it holds.
std::string QuoteDosArgument(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_DOS_ARGUMENTS_H_
