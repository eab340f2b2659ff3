#ifndef TESTS_TEST_UTIL_H_
#define TESTS_TEST_UTIL_H_

// The kit of the end-to-end tests over the generic helpers of tests/test_support.h: the built
// programs installed in a directory of one's own, and readers of what a run left.
// KELVO.CFG and KELVO.STM live beside the program as started, so every test installs the
// programs into a directory of its own.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"
#include "textui/screen.h"

namespace testutil {

using testsupport::ReadFileBytes;
using testsupport::RunProcess;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// Makes `dir` (and its parents) when missing, then hard-links each of the built programs
// `names` from KD_BIN_DIR into it, copying (with its mode) where a link cannot be made.
// Returns false when a program is not built or cannot be installed.
bool InstallPrograms(const std::string& dir,
                     const std::vector<std::string>& names = {"kelvo", "dravo"});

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
