#ifndef TARNODB_TARNODB_H_
#define TARNODB_TARNODB_H_

// tarnodb: shows Tarno's HOSTS.DB and FORUMS.DB as Kelvo and Dravo read them, and adds
// records to them, so that a Tarno tree can be checked or made without Tarno.

#include <string>
#include <vector>

namespace tarnodb {

// Exit statuses: 0 all well; 1 something to mend was reported (a file that cannot be read or
// written, a bad record, no active host); 2 the command line was wrong.
inline constexpr int kOk = 0;
inline constexpr int kProblem = 1;
inline constexpr int kUsage = 2;

// Runs one command line (the words after the program name). What a user reads goes to `*out`,
// what went wrong to `*err`.
int Run(const std::vector<std::string>& args, std::string* out, std::string* err);

// The text of `tarnodb --help`.
std::string HelpText();

}  // namespace tarnodb

#endif  // TARNODB_TARNODB_H_
