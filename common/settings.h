#ifndef COMMON_SETTINGS_H_
#define COMMON_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_text.h"

namespace common {

// What KELVO.CFG's permissions leave to other users: nothing that matters (or there is no
// file), changing it (then it was not read), or reading the pass phrase it holds.
enum class ConfigAccess { kPrivate, kChangeableByOthers, kPassReadableByOthers };

// Kelvo's settings for the run: configured values, the program's own paths, and the paths
// that ResolvePaths adds. Paths hold at most 79 characters, texts at most 255.
struct KelvoSettings {
  std::string pgpProgram = "PGP.EXE";
  std::string signTemplate = " %i \"%a\" -u %u -o %o -sat +clearsig=on";
  std::string encryptTemplate = " %i \"%a\" -u %u -o %o -eat +clearsig=off";
  std::string signEncryptTemplate = " %i \"%a\" -u %u -o %o -seat +clearsig=off";
  std::string tarnoDirectory;
  std::string workDirectory;
  std::string pgpUser;              // stored as one quoted DOS argument (platform/dos_arguments.h)
  platform::SecretText passPhrase;  // wiped when it goes
  bool keepBackup = true;
  bool debug = false;
  int outboxSetting = 0;  // 0 none, 1 mail, 2 forums, 3 both
  bool forumPass = false;

  std::string programPath;
  std::string programDirectory;
  std::string configPath;
  ConfigAccess configAccess = ConfigAccess::kPrivate;
  std::string keyCachePath;
  bool keyCachePathCut = false;  // a cut KELVO.STM path is never read or written
  // The words about each line of KELVO.CFG whose key neither program knows, for the run's end.
  std::vector<std::string> unknownSettings;

  // Added by ResolvePaths.
  std::string pgpDirectory;
  std::string keyRingPath;
  uint32_t keyRingTime = 0;
  std::string hostFilePath;
  std::string bodyFilePath;   // MAIL.IN
  std::string pgpOutputPath;  // MAIL.PGP
};

// Dravo's settings for the run.
struct DravoSettings {
  std::string pgpProgram = "PGP.EXE";
  std::string tarnoDirectory;
  std::string decodeTemplate = "%i -o %o";
  std::string workDirectory;
  platform::SecretText passPhrase;  // wiped when it goes
  std::string viewerProgram;
  bool debug = false;
  bool appendMode = false;

  std::string programPath;
  std::string programDirectory;
  std::string configPath;
  ConfigAccess configAccess = ConfigAccess::kPrivate;
  // The words about each line of KELVO.CFG whose key neither program knows, for the run's end.
  std::vector<std::string> unknownSettings;

  // Added by ResolvePaths.
  std::string pgpDirectory;
  std::string hostFilePath;
  std::string encryptedFilePath;  // MAIL.PGP
  std::string decryptedFilePath;  // MAIL.TXT
};

// Fills the settings: defaults, the pass phrase from the command tail (then wiped from the
// process's argument memory), the program's own paths, the work directory from TEMP and TMP,
// then KELVO.CFG beside the program, unless others can change it (`configAccess` says so).
// Reports nothing; in Dravo a read error in KELVO.CFG ends the program under the strict I/O
// check.
// then KELVO.CFG beside the program. Reports nothing (a key that neither program knows goes
// into unknownSettings); in Dravo a read error in KELVO.CFG ends the program under the strict
// I/O check.
void ReadSettings(KelvoSettings* settings);
void ReadSettings(DravoSettings* settings);

// The pieces of ReadSettings, for tests.
// The pass phrase option of a command tail: the text after the first of "-p", "-P", "/p",
// "/P" that occurs, trimmed. `*offset` (when given) gets where the option starts, or npos.
platform::SecretText PassPhraseFromTail(std::string_view tail, size_t* offset = nullptr);
// Applies one line of KELVO.CFG.
void ApplyConfigLine(std::string_view line, KelvoSettings* settings);
void ApplyConfigLine(std::string_view line, DravoSettings* settings);

// Whether the command tail asks for the usage window: empty, or exactly "--help", "-h" or
// "/?" once trimmed.
bool AsksForUsage(std::string_view tail);

// Whether the command tail asks for the version: exactly "--version" once trimmed.
bool AsksForVersion(std::string_view tail);

// Blanks and control characters (codes 0 to 32) removed at both ends.
std::string Trim(std::string_view text);

// The path with a backslash (the path's own separator) appended unless it is empty or ends
// with one; at most 79 characters.
std::string AddBackslash(std::string_view path);

}  // namespace common

#endif  // COMMON_SETTINGS_H_
