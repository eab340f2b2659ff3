#ifndef TESTS_TEST_UTIL_H_
#define TESTS_TEST_UTIL_H_

// The kit of the end-to-end tests: a directory of one's own, the built programs installed in
// it, a run of one of them with exactly the environment given, and readers of what it left.
// KELVO.CFG and KELVO.STM live beside the program as started, so every test installs the
// programs into a directory of its own.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/temp_dir.h"
#include "textui/screen.h"

namespace testutil {

using testsupport::TempDir;

// Makes `dir` (and its parents) when missing, then hard-links each of the built programs
// `names` from KD_BIN_DIR into it, copying (with its mode) where a link cannot be made.
// Returns false when a program is not built or cannot be installed.
bool InstallPrograms(const std::string& dir,
                     const std::vector<std::string>& names = {"kelvo", "dravo"});

struct RunResult {
  bool started = false;   // false: the run could not be set up (see `err`)
  bool timedOut = false;  // the run was killed after the timeout
  int exitCode = -1;      // the exit code, or -1 when it ended by a signal
  int signal = 0;         // the signal that ended it, or 0
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

// Runs the program at `path` (argv[0] is `path` as given) with `args`, with exactly the
// environment `env` ("NAME=value" entries; nothing is inherited, not even PATH), in the
// directory `cwd`, with standard input from /dev/null and no terminal. A run still going after
// `timeoutSeconds` is killed with its whole process group.
RunResult RunInstalled(const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd,
                       int timeoutSeconds = 30);

// The whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes);
// Creates or replaces the file with exactly `bytes`; false on any failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// One 768-byte HOSTS.DB record holding the active flag and the host directory, the two fields
// the runs need; every other byte is zero.
std::string HostRecordBytes(bool active, const std::string& directory);

// Every entry below `dir`, by its path relative to `dir`: a file's bytes, "<dir>" for a
// directory, "-> target" for a symbolic link. Two snapshots compare equal when nothing below
// `dir` was created, removed or changed in content.
std::map<std::string, std::string> SnapshotTree(const std::string& dir);

// The screens recorded by the headless console into the TEXTUI_RECORD file, in order (beeps
// left out). False, with the reason in `*error`, when the file cannot be read or parsed.
bool ReadRecordedScreens(const std::string& recordPath, std::vector<textui::Screen>* screens,
                         std::string* error);

// The code page 437 text of `width` cells of row `y` from column `x` (1-based).
std::string ScreenText(const textui::Screen& screen, int x, int y, int width);

}  // namespace testutil

#endif  // TESTS_TEST_UTIL_H_
