#ifndef COMMON_RESOLVE_PATHS_H_
#define COMMON_RESOLVE_PATHS_H_

#include <string>
#include <string_view>

#include "common/settings.h"

namespace common {

// Looks for a file: the name itself, then in the program's own directory, then in each entry
// of PATH (the ".EXE"/".COM" rule of the platform applies). Returns whether it was found;
// `*found` is the path under which it was found, or the name unchanged.
bool FindProgramFile(std::string_view name, std::string* found);

// The text with the first `placeholder` replaced by `value`, cut to 255 characters.
std::string ReplaceFirst(std::string_view text, std::string_view placeholder,
                         std::string_view value);

// Turns the configured names into the run's paths: PGP (and Dravo's viewer when APPEND is
// off), Kelvo's key ring and its time stamp, HOSTS.DB, the work directory, the work file paths
// and the filled templates. Returns only when everything was found; otherwise shows the Error
// message and ends through FatalExit.
void ResolvePaths(KelvoSettings* settings);
void ResolvePaths(DravoSettings* settings);

}  // namespace common

#endif  // COMMON_RESOLVE_PATHS_H_
