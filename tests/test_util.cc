/*
 * Prepares the directories and files an end-to-end run needs and turns what it leaves into values
 * a test can compare. InstallPrograms comes before a run; SnapshotTree can be taken on both sides
 * of it. ReadRecordedScreens then yields the screens from which ScreenText cuts out single pieces
 * of text.
 */
#include "tests/test_util.h"

#include <unistd.h>

#include <filesystem>

#include "common/records.h"
#include "textui/screen_record.h"

namespace testutil {

namespace fs = std::filesystem;

bool InstallPrograms(const std::string& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return false;
  for (const std::string& name : names) {
    const std::string from = std::string(KD_BIN_DIR) + "/" + name;
    const std::string to = dir + "/" + name;
    if (!fs::is_regular_file(from)) return false;
    // A hard link is the built program itself under a second name, so a test must not write to the
    // installed file.
    if (link(from.c_str(), to.c_str()) == 0) continue;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return false;
    fs::permissions(to, fs::status(from).permissions(), ec);
    if (ec) return false;
  }
  return true;
}

std::map<std::string, std::string> SnapshotTree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // A directory that cannot be opened gives an empty map, not a failure.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::string name = fs::relative(entry, dir, ec).string();
    // Asked first because is_directory follows links and would report a link to a directory as
    // "<dir>".
    if (it->is_symlink(ec)) {
      tree[name] = "-> " + fs::read_symlink(entry, ec).string();
    } else if (it->is_directory(ec)) {
      tree[name] = "<dir>";
    } else {
      std::string bytes;
      tree[name] = ReadFileBytes(entry.string(), &bytes) ? bytes : "<unreadable>";
    }
  }
  return tree;
}

bool ReadRecordedScreens(const std::string& recordPath, std::vector<textui::Screen>* screens,
                         std::string* error) {
  std::string text;
  if (!ReadFileBytes(recordPath, &text)) {
    *error = "cannot read " + recordPath;
    return false;
  }
  std::vector<textui::RecordEntry> entries;
  if (!textui::ParseRecord(text, &entries, error)) return false;
  // Cleared only after parsing succeeded, so a failure leaves the caller's screens as they were.
  screens->clear();
  for (const textui::RecordEntry& entry : entries) {
    if (entry.kind == textui::RecordEntry::Kind::kScreen) screens->push_back(entry.screen);
  }
  return true;
}

std::string ScreenText(const textui::Screen& screen, int x, int y, int width) {
  std::string out;
  // Columns count from 1, so the text stops at the right edge: on an 80-column screen, x = 78 and
  // width = 5 give 3 characters.
  for (int i = 0; i < width && x + i <= screen.width(); ++i) {
    out += static_cast<char>(screen.At(x + i, y).ch);
  }
  return out;
}

std::string HostRecordBytes(bool active, const std::string& directory) {
  common::HostRecord host;
  host.active = active;
  host.directory = directory;
  return common::EncodeHostRecord(host);
}

}  // namespace testutil
