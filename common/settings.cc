#include "common/settings.h"

#include "common/setting_names.h"
#include "common/text_limits.h"
#include "platform/dos_arguments.h"
#include "platform/file_ops.h"
#include "platform/init.h"
#include "platform/paths.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace common {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Trim as a view into `text`, so that a secret is not copied.
std::string_view Trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Key names are plain ASCII, so upper-casing a to z is all the comparison needs.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Splits a line of KELVO.CFG into its upper-cased key and its value. False for a comment, an
// empty line and a line without "=".
bool SplitConfigLine(std::string_view line, std::string* key, std::string_view* value) {
  line = line.substr(0, kMaxText);
  if (line.empty() || line[0] == ';') return false;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  *key = UpperAscii(Trim(line.substr(0, equals)));
  *value = line.substr(equals + 1);
  return true;
}

bool FirstCharIn(std::string_view value, std::string_view onChars) {
  std::string trimmed = Trim(value);
  return !trimmed.empty() && onChars.find(trimmed[0]) != std::string_view::npos;
}

// The program's own paths and the work directory, the steps both programs share.
struct OwnPaths {
  std::string programPath;
  std::string programDirectory;
  DosPath configPath;
  DosPath keyCachePath;
  std::string environmentWorkDirectory;
};

OwnPaths FindOwnPaths() {
  OwnPaths paths;
  const std::string& started = platform::ProgramPath();
  // The directory is taken from the whole path, so that a cut program path cannot make the
  // file names beside it point somewhere else; they are cut, and marked, on their own.
  std::string directory = platform::DirectoryPart(started);
  paths.programPath = CutText(started, kMaxPath);
  paths.programDirectory = CutText(directory, kMaxPath);
  paths.configPath = MakePath(directory + "KELVO.CFG");
  paths.keyCachePath = MakePath(directory + "KELVO.STM");
  paths.environmentWorkDirectory = platform::HostEnvironmentValue("TEMP");
  if (paths.environmentWorkDirectory.empty()) {
    paths.environmentWorkDirectory = platform::HostEnvironmentValue("TMP");
  }
  paths.environmentWorkDirectory = CutText(paths.environmentWorkDirectory, kMaxPath);
  return paths;
}

platform::SecretText TakePassPhraseFromCommandLine() {
  size_t offset = std::string_view::npos;
  platform::SecretText passPhrase = PassPhraseFromTail(platform::CommandTail(), &offset);
  // Cut in place, so that no copy of the whole stays behind.
  if (passPhrase.size() > kMaxText) passPhrase.resize(kMaxText);
  // The process list shows every argument to every user of the machine.
  if (offset != std::string_view::npos) platform::WipeCommandTailFrom(offset + 2);
  return passPhrase;
}

// A process that holds a pass phrase keeps its memory from core dumps and from other
// processes. One in the user's own environment counts: the program keeps copies of it.
void KeepPassPhraseFromOthers(const platform::SecretText& passPhrase) {
  if (!passPhrase.empty() || platform::HostEnvironmentHolds("PGPPASS")) {
    platform::KeepMemoryPrivate();
  }
}

enum class ReadErrors { kEndReading, kStrictCheck };

// A line whose key neither program knows is noted by its number, so that the user learns why
// it changed nothing.
void NoteUnknownKey(std::string_view line, int lineNumber, std::vector<std::string>* unknown) {
  std::string key;
  std::string_view value;
  if (!SplitConfigLine(line, &key, &value) || IsSettingName(key)) return;
  unknown->push_back(UnknownSettingWords(lineNumber, Trimmed(line.substr(0, line.find('=')))));
}

// Reads KELVO.CFG line by line when it exists. A cut path names another file and is left alone,
// as a file that cannot be opened.
template <typename SettingsT>
void ReadConfigFile(const DosPath& configPath, ReadErrors onError, SettingsT* settings) {
  if (configPath.cut || !platform::FileExists(configPath.text)) return;
  const std::string path = platform::ExpandPath(configPath.text);
  platform::FileAccess access;
  if (platform::FileAccessByOthers(path, &access) != 0) return;
  if (access.othersCanChange) {
    settings->configAccess = ConfigAccess::kChangeableByOthers;
    return;
  }
  platform::TextFile file;
  // Written with any editor: POSIX ones end lines with LF alone.
  file.SetLineRules({.lineFeedEnds = true});
  if (file.OpenRead(path) != 0) return;
  bool holdsPassPhrase = false;
  // A view into the file's buffer, which is wiped when the file goes: PASS= is one of the
  // lines.
  std::string_view line;
  for (int lineNumber = 1;; ++lineNumber) {
    bool eof = false;
    int result = file.AtEof(&eof);
    if (result == 0 && eof) break;
    if (result == 0) result = file.ReadLineView(&line);
    if (result != 0) {
      if (onError == ReadErrors::kStrictCheck) platform::StrictIoCheck(result);
      break;
    }
    ApplyConfigLine(line, settings);
    NoteUnknownKey(line, lineNumber, &settings->unknownSettings);
    std::string key;
    std::string_view value;
    if (SplitConfigLine(line, &key, &value) && key == "PASS") holdsPassPhrase = true;
  }
  if (holdsPassPhrase && access.othersCanRead) {
    settings->configAccess = ConfigAccess::kPassReadableByOthers;
  }
  int closed = file.Close();
  if (onError == ReadErrors::kStrictCheck) platform::StrictIoCheck(closed);
}

// The keys that both programs read alike. False for any other key.
template <typename SettingsT>
bool ApplySharedKey(const std::string& key, std::string_view value, SettingsT* settings) {
  if (key == "PROG") {
    settings->pgpProgram = CutText(value, kMaxPath);
  } else if (key == "TARNO") {
    settings->tarnoDirectory = CutText(value, kMaxPath);
  } else if (key == "TEMP") {
    settings->workDirectory = CutText(value, kMaxPath);
  } else if (key == "PASS") {
    settings->passPhrase = Trimmed(value).substr(0, kMaxText);
  } else {
    return false;
  }
  return true;
}

// ReadSettings, the steps the same in both programs: `ownSettings(paths)` puts in what only
// one program takes from its own paths, before KELVO.CFG is read.
template <typename SettingsT, typename OwnSettings>
void ReadSettingsWith(SettingsT* settings, ReadErrors onError, OwnSettings ownSettings) {
  *settings = SettingsT{};
  settings->passPhrase = TakePassPhraseFromCommandLine();
  const OwnPaths paths = FindOwnPaths();
  settings->programPath = paths.programPath;
  settings->programDirectory = paths.programDirectory;
  settings->configPath = paths.configPath.text;
  settings->workDirectory = paths.environmentWorkDirectory;
  ownSettings(paths);
  ReadConfigFile(paths.configPath, onError, settings);
  KeepPassPhraseFromOthers(settings->passPhrase);
}

}  // namespace

std::string Trim(std::string_view text) { return std::string(Trimmed(text)); }

bool AsksForUsage(std::string_view tail) {
  const std::string_view asked = Trimmed(tail);
  return asked.empty() || asked == "--help" || asked == "-h" || asked == "/?";
}

bool AsksForVersion(std::string_view tail) { return Trimmed(tail) == "--version"; }

std::string AddBackslash(std::string_view path) {
  if (path.empty()) return {};
  return CutText(platform::AppendSeparator(path), kMaxPath);
}

platform::SecretText PassPhraseFromTail(std::string_view tail, size_t* offset) {
  if (offset != nullptr) *offset = std::string_view::npos;
  for (std::string_view option : {"-p", "-P", "/p", "/P"}) {
    size_t at = tail.find(option);
    if (at == std::string_view::npos) continue;
    if (offset != nullptr) *offset = at;
    return platform::SecretText(Trimmed(tail.substr(at + option.size())));
  }
  return {};
}

void ApplyConfigLine(std::string_view line, KelvoSettings* settings) {
  std::string key;
  std::string_view value;
  if (!SplitConfigLine(line, &key, &value) || ApplySharedKey(key, value, settings)) return;
  if (key == "SIGO") {
    settings->signTemplate = CutText(value);
  } else if (key == "PRIV") {
    settings->encryptTemplate = CutText(value);
  } else if (key == "SIGP") {
    settings->signEncryptTemplate = CutText(value);
  } else if (key == "USER") {
    // Quoted by the DOS rules, so that a quote or a final backslash in it never shifts the
    // arguments after it; a value that quoting makes longer than a text is kept whole, and
    // the command line that holds it is then too long to run.
    settings->pgpUser = platform::QuoteDosArgument(Trim(value));
  } else if (key == "BAK") {
    settings->keepBackup = FirstCharIn(value, "1Yy");
  } else if (key == "DEBUG") {
    settings->debug = FirstCharIn(value, "1Yy");
  } else if (key == "OUTBOX") {
    std::string trimmed = UpperAscii(Trim(value));
    constexpr std::string_view kLetters = "NCFB";
    size_t setting = trimmed.empty() ? std::string::npos : kLetters.find(trimmed[0]);
    if (setting != std::string::npos) settings->outboxSetting = static_cast<int>(setting);
  } else if (key == "FORUM") {
    settings->forumPass = FirstCharIn(value, "1Yy");
  }
}

void ApplyConfigLine(std::string_view line, DravoSettings* settings) {
  std::string key;
  std::string_view value;
  if (!SplitConfigLine(line, &key, &value) || ApplySharedKey(key, value, settings)) return;
  if (key == "DECODE") {
    settings->decodeTemplate = CutText(Trim(value));
  } else if (key == "LIST") {
    settings->viewerProgram = CutText(Trim(value), kMaxPath);
  } else if (key == "DEBUG") {
    settings->debug = FirstCharIn(value, "1Y");
  } else if (key == "APPEND") {
    settings->appendMode = FirstCharIn(value, "1Y");
  }
}

void ReadSettings(KelvoSettings* settings) {
  ReadSettingsWith(settings, ReadErrors::kEndReading, [settings](const OwnPaths& paths) {
    settings->keyCachePath = paths.keyCachePath.text;
    settings->keyCachePathCut = paths.keyCachePath.cut;
    // Without TEMP and TMP Kelvo works in its own directory.
    if (settings->workDirectory.empty()) settings->workDirectory = settings->programDirectory;
  });
}

void ReadSettings(DravoSettings* settings) {
  ReadSettingsWith(settings, ReadErrors::kStrictCheck, [](const OwnPaths&) {});
}

}  // namespace common
