#ifndef PLATFORM_PATHS_H_
#define PLATFORM_PATHS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_text.h"

namespace platform {

// A path is in DOS form when it begins with a drive letter and a colon, or holds a backslash
// and no slash. DOS-form paths use "\" and reach the host through DOS_DRIVES
// ("C=/srv/dos/c;D=/media/cd"); every other path is a host path.
bool IsDosForm(std::string_view path);

// The separator of the path's own form: '\\' for DOS form, '/' otherwise.
char SeparatorFor(std::string_view path);

// The path with its own separator appended, unless it is empty or already ends with "/" or "\".
std::string AppendSeparator(std::string_view path);

// The directory part: the text up to and including the last "/" or "\" (empty when none).
std::string DirectoryPart(std::string_view path);

// The directory and the name joined with the directory's separator where it has none at its end.
std::string JoinPath(std::string_view directory, std::string_view name);

// Maps a path to the host path to act on. DOS form goes through DOS_DRIVES; in every path each
// existing component is matched exactly, else by the first entry (in byte order) equal to it
// apart from the case of A to Z; a component that does not exist is kept as given.
// Returns 0, or 3 (path not found) when a DOS drive is not in DOS_DRIVES.
int ToHostPath(std::string_view path, std::string* hostPath);

// The full path on the text alone, never following links: DOS form gets its drive, "." and ".."
// resolved and is upper-cased; a host path becomes absolute with "." and ".." resolved and
// keeps its case.
std::string ExpandPath(std::string_view path);

// True when the path names an existing regular file (links followed). Empty path: false.
bool FileExists(std::string_view path);

// True when the path names an existing directory. Never changes the current directory.
bool IsValidDirectory(std::string_view path);

// For a program name ending in ".EXE" or ".COM" (any case): its base name in lower case, which
// the search tries when the name as given is not found ("PGP.EXE" -> "pgp"); else empty.
std::string ProgramNameFallback(std::string_view name);

// The entries of PATH, split at ':', in order, empty ones included.
std::vector<std::string> SearchPathEntries();

// A host environment variable as it stands (empty when unset). Reads the environment the
// process was started with, not the environment block.
std::string HostEnvironmentValue(const char* name);
// Whether that variable is set and not empty; copies nothing of it (it may be a secret).
bool HostEnvironmentHolds(const char* name);

// The path under which the program was started (set by InitPlatform): its first argument when
// that holds a slash, else the first match on PATH, made absolute as ExpandPath does.
const std::string& ProgramPath();

// The raw command tail: the arguments joined by single blanks, case and inner blanks kept. It
// may hold the pass phrase: it is wiped when it goes.
const SecretText& CommandTail();

// Overwrites, in the process's argument memory, the characters that stand at offsets `from`
// and later of the command tail, so that the process list no longer shows them. The copy that
// CommandTail() returns is wiped as well.
void WipeCommandTailFrom(size_t from);

}  // namespace platform

#endif  // PLATFORM_PATHS_H_
