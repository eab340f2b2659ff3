#ifndef COMMON_RESOLVE_PATHS_H_
#define COMMON_RESOLVE_PATHS_H_

#include <string>
#include <string_view>

#include "common/run.h"
#include "common/settings.h"

namespace common {

// Looks for a program (PGP, the viewer). A name with a directory part (absolute, or relative
// such as "bin/pgp") is taken as it stands; a bare name is looked for in the program's own
// directory, then in each absolute entry of PATH, never in the current directory. The
// ".EXE"/".COM" rule of the platform applies. Returns whether it was found; `*found` is the
// path under which it was found, or the name unchanged.
bool FindProgramFile(std::string_view name, std::string* found);

// Looks for a data file such as HOSTS.DB: the name itself (a relative name counts from the
// current directory), then the program's own directory, then each entry of PATH.
bool FindFile(std::string_view name, std::string* found);

// `path` as one word of a command line: as it stands where the DOS rules keep it one word
// (it holds no blank, tab, double quote, "<" or ">"), else quoted (QuoteDosArgument).
std::string CommandLineWord(std::string_view path);

// The text with the first `placeholder` replaced, uncut, by `path` put in so that it reaches
// the child as one word whether or not the text quotes the placeholder: quoted where needed,
// or, where the placeholder already stands inside double quotes, with the quotes it holds
// (and the backslashes before them) escaped.
std::string FillPathPlaceholder(std::string_view text, std::string_view placeholder,
                                std::string_view path);

// The text with the first `placeholder` replaced by `value`, cut to 255 characters.
std::string ReplaceFirst(std::string_view text, std::string_view placeholder,
                         std::string_view value);

// Turns the configured names into the run's paths: PGP (and Dravo's viewer when APPEND is
// off), Kelvo's key ring and its time stamp, HOSTS.DB, the work directory, the work file paths
// and the filled templates. Returns only when everything was found; otherwise shows the Error
// message and ends the run through FatalExit.
void ResolvePaths(Run& run, KelvoSettings* settings);
void ResolvePaths(Run& run, DravoSettings* settings);

}  // namespace common

#endif  // COMMON_RESOLVE_PATHS_H_
