#ifndef TESTS_KELVO_TREE_H_
#define TESTS_KELVO_TREE_H_

// Tarno's tree with Kelvo installed beside a fake PGP and its key ring, for the end-to-end
// tests of Kelvo's passes. Header only. Layout below one temporary directory: bin/ (kelvo and
// KELVO.CFG), pgp/ (the fake PGP, PUBRING.PGP, the listing it prints), tarno/ (HOSTS.DB with
// the active host C:\TARNO), work/ (TEMP), cwd/ (the current directory); the drive C: is the
// temporary directory itself.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "tests/fake_pgp.h"
#include "tests/test_util.h"
#include "textui/screen.h"

namespace testutil {

inline const std::string kEndLine =
    "\xCC"
    "EOM"
    "\xB9";

// DOS text: each line followed by CR LF.
inline std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A header line as Tarno writes it: fields 1 to 4 (and 5, the section) after a leading
// separator.
inline std::string Header(const std::string& type, const std::string& to,
                          const std::string& subject, const std::string& flags = "",
                          const std::string& section = "") {
  return "\xB3" + type + "\xB3" + flags + "\xB3" + to + "\xB3" + subject + "\xB3" + section;
}

// One record of FORUMS.DB, as far as the passes read it.
struct Forum {
  std::string name;
  bool active = true;
  std::string directory = "C:\\TARNO\\FORUMS";
  bool saveOutbox = false;
  std::string outboxFile;
};

class KelvoTree {
 public:
  // `listing` is what the fake PGP prints for the key ring.
  explicit KelvoTree(
      const std::string& listing = "pub  1024/ABCDEF 1994/01/01  Ann <ann@example.org>\r\n") {
    for (const char* sub : {"bin", "pgp", "tarno", "work", "cwd"}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    ok_ = dir_.ok() && InstallPrograms(dir_.Path("bin"), {"kelvo"}) &&
          fakepgp::Install(dir_.Path("pgp")) && Control("") && Put("pgp/listing.txt", listing) &&
          Put("pgp/PUBRING.PGP", "ring") &&
          Put("tarno/HOSTS.DB", HostRecordBytes(true, "C:\\TARNO"));
  }

  bool ok() const { return ok_; }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  // Replaces HOSTS.DB with Ann's host C:\TARNO (with the outbox MAILOUT.TXT when `hostOutbox`)
  // and writes FORUMS.DB with `forums`; makes tarno/FORUMS.
  bool PutRecords(const std::vector<Forum>& forums, bool hostOutbox = true) {
    common::HostRecord host;
    host.active = true;
    host.userName = "Ann Example";
    host.accountId = "AEX1";
    host.directory = "C:\\TARNO";
    host.saveOutbox = hostOutbox;
    host.outboxFile = "MAILOUT.TXT";
    std::string records;
    for (const Forum& f : forums) {
      common::ForumRecord forum;
      forum.name = f.name;
      forum.active = f.active;
      forum.directory = f.directory;
      forum.saveOutbox = f.saveOutbox;
      forum.outboxFile = f.outboxFile;
      records += common::EncodeForumRecord(forum);
    }
    std::filesystem::create_directories(Path("tarno/FORUMS"));
    return Put("tarno/HOSTS.DB", common::EncodeHostRecord(host)) && Put("tarno/FORUMS.DB", records);
  }
  bool Put(const std::string& name, const std::string& bytes) {
    return WriteFile(dir_.Path(name), bytes);
  }
  std::string Bytes(const std::string& name) const {
    std::string bytes;
    return ReadFileBytes(dir_.Path(name), &bytes) ? bytes : "<missing>";
  }
  bool Exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(dir_.Path(name), ec));
  }
  // The fake PGP's control file, beyond the listing it always prints.
  bool Control(const std::string& lines) {
    return fakepgp::WriteControl(dir_.Path("pgp"), "listing=listing.txt\n" + lines);
  }
  std::vector<fakepgp::Run> PgpRuns() const { return fakepgp::ReadLog(dir_.Path("pgp")); }
  // The files in Tarno's directory (or another one of the tree), by name.
  std::vector<std::string> Files(const std::string& sub = "tarno") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(sub))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The mode, owner and group that Run gives KELVO.CFG (-1: the owner or group as it is);
  // 0600, the user's own, unless a test sets them.
  void SetConfigFile(mode_t mode, uid_t owner = static_cast<uid_t>(-1),
                     gid_t group = static_cast<gid_t>(-1)) {
    configMode_ = mode;
    configOwner_ = owner;
    configGroup_ = group;
  }

  // Runs Kelvo with `config` after its PROG and TARNO lines. With `keys` (a key script) the
  // headless console plays them and records the screens (see Screens); without, the run is
  // unattended and its windows go to standard error.
  RunResult Run(const std::string& config = "", const std::string& faults = "",
                const std::string& keys = "") {
    const std::string configPath = dir_.Path("bin/KELVO.CFG");
    if (!Put("bin/KELVO.CFG", "PROG=C:\\PGP\\PGP\r\nTARNO=C:\\TARNO\r\n" + config) ||
        chown(configPath.c_str(), configOwner_, configGroup_) != 0 ||
        chmod(configPath.c_str(), configMode_) != 0) {
      return {};
    }
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TEMP=" + dir_.Path("work"),
                                    "DOS_DRIVES=C=" + dir_.path()};
    if (!faults.empty()) env.push_back("DOS_FAULTS=" + faults);
    std::filesystem::remove(dir_.Path("record.txt"));
    if (!keys.empty()) {
      if (!Put("keys.txt", keys)) return {};
      env.push_back("TEXTUI_SCRIPT=" + dir_.Path("keys.txt"));
      env.push_back("TEXTUI_RECORD=" + dir_.Path("record.txt"));
    }
    return RunProcess(dir_.Path("bin/kelvo"), {"x"}, env, {.cwd = dir_.Path("cwd")});
  }

  // The screens the last run with keys waited on, each as its 25 rows of text joined by LF.
  std::vector<std::string> Screens() const {
    std::vector<textui::Screen> screens;
    std::string error;
    std::vector<std::string> texts;
    if (!ReadRecordedScreens(dir_.Path("record.txt"), &screens, &error)) return texts;
    for (const textui::Screen& screen : screens) {
      std::string text;
      for (int y = 1; y <= screen.height(); ++y) {
        text += ScreenText(screen, 1, y, screen.width()) + "\n";
      }
      texts.push_back(text);
    }
    return texts;
  }

  // For each screen of the last run, the first of `needles` it shows, or "-" for none: the
  // order in which those windows came.
  std::vector<std::string> WindowsShown(const std::vector<std::string>& needles) const {
    std::vector<std::string> shown;
    for (const std::string& screen : Screens()) {
      std::string found = "-";
      for (const std::string& needle : needles) {
        if (screen.find(needle) != std::string::npos) {
          found = needle;
          break;
        }
      }
      shown.push_back(found);
    }
    return shown;
  }

 private:
  TempDir dir_;
  bool ok_ = false;
  mode_t configMode_ = 0600;
  uid_t configOwner_ = static_cast<uid_t>(-1);
  gid_t configGroup_ = static_cast<gid_t>(-1);
};

// An outbox with its clock readings made comparable.
inline std::string NormalizedOutbox(const std::string& outbox) {
  std::string text =
      std::regex_replace(outbox, std::regex("[0-9]{2}-[A-Z][a-z]{2}-[0-9]{2}"), "DD-Mmm-YY");
  return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "HH:MM:SS");
}

// A key script of `enters` Enter keys, one a pick.
inline std::string EnterKeys(int enters) {
  std::string keys;
  for (int i = 0; i < enters; ++i) keys += "Enter\n";
  return keys;
}

}  // namespace testutil

#endif  // TESTS_KELVO_TREE_H_
