#include "common/resolve_paths.h"

#include <cstdint>
#include <string>

#include "common/messages.h"
#include "common/text_limits.h"
#include "platform/binary_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace common {
namespace {

constexpr char kHostFileName[] = "HOSTS.DB";
constexpr char kKeyRingName[] = "PUBRING.PGP";

// The steps of the search for one spelling of the name.
bool SearchFor(std::string_view name, std::string* found) {
  if (name.empty()) return false;
  if (platform::FileExists(name)) {
    *found = std::string(name);
    return true;
  }
  std::string ownDirectory = platform::DirectoryPart(platform::ProgramPath());
  if (!ownDirectory.empty()) {
    std::string candidate = ownDirectory + std::string(name);
    if (platform::FileExists(candidate)) {
      *found = candidate;
      return true;
    }
  }
  for (const std::string& entry : platform::SearchPathEntries()) {
    if (entry.empty()) continue;
    std::string candidate = platform::JoinPath(entry, name);
    if (platform::FileExists(candidate)) {
      *found = candidate;
      return true;
    }
  }
  return false;
}

// Finds `name` and gives its full path. A full path longer than a path field would have to be
// cut and would then name another file, so such a file counts as not found.
bool FindFullPath(std::string_view name, std::string* full) {
  std::string found;
  if (!FindProgramFile(name, &found)) return false;
  std::string expanded = platform::ExpandPath(found);
  if (expanded.size() > kMaxPath) return false;
  *full = expanded;
  return true;
}

// ReplaceFirst without the cut at 255.
std::string ReplaceFirstUncut(std::string_view text, std::string_view placeholder,
                              std::string_view value) {
  size_t at = placeholder.empty() ? std::string_view::npos : text.find(placeholder);
  if (at == std::string_view::npos) return std::string(text);
  std::string result(text.substr(0, at));
  result += value;
  result += text.substr(at + placeholder.size());
  return result;
}

[[noreturn]] void FailWith(MessageId message, const std::string& argument) {
  SetMessageText(1, argument);
  ShowMessage(message, MessageKind::kError);
  FatalExit();
}

// HOSTS.DB: in Tarno's directory as written there, else by the search, expanded.
bool FindHostFile(std::string* tarnoDirectory, std::string* hostFilePath) {
  *tarnoDirectory = AddBackslash(*tarnoDirectory);
  std::string inTarno = *tarnoDirectory + kHostFileName;
  if (inTarno.size() <= kMaxPath && platform::FileExists(inTarno)) {
    *hostFilePath = inTarno;
    return true;
  }
  return FindFullPath(kHostFileName, hostFilePath);
}

// The work directory with its separator, when it exists and every work file path built on it
// fits a path field whole (a cut work file path would name another file).
bool CheckWorkDirectory(const std::string& configured, std::string* directory) {
  if (configured.empty() || !platform::IsValidDirectory(configured)) return false;
  std::string withSeparator = platform::AppendSeparator(configured);
  // MAIL.PGP and MAIL.TXT are the longest work file names; MAIL.IN is shorter.
  if ((withSeparator + "MAIL.PGP").size() > kMaxPath) return false;
  *directory = withSeparator;
  return true;
}

}  // namespace

bool FindProgramFile(std::string_view name, std::string* found) {
  if (SearchFor(name, found)) return true;
  std::string fallback = platform::ProgramNameFallback(name);
  if (!fallback.empty() && SearchFor(fallback, found)) return true;
  *found = std::string(name);
  return false;
}

std::string ReplaceFirst(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  return CutText(ReplaceFirstUncut(text, placeholder, value));
}

void ResolvePaths(KelvoSettings* settings) {
  std::string pgpFound;
  if (!FindFullPath(settings->pgpProgram, &pgpFound))
    FailWith(KelvoMessage::kPgpNotAccessible, settings->pgpProgram);
  settings->pgpProgram = pgpFound;
  settings->pgpDirectory = platform::DirectoryPart(settings->pgpProgram);

  std::string keyRing = settings->pgpDirectory + kKeyRingName;
  settings->keyRingPath = CutText(keyRing, kMaxPath);
  settings->keyRingTime = 0;
  // A cut path would name another file.
  if (keyRing.size() > kMaxPath)
    FailWith(KelvoMessage::kKeyRingNotAccessible, settings->keyRingPath);
  platform::BinaryFile ring;
  if (ring.OpenRead(settings->keyRingPath) != 0)
    FailWith(KelvoMessage::kKeyRingNotAccessible, settings->keyRingPath);
  uint32_t stamp = 0;
  int stampResult = platform::FileTimeStamp(settings->keyRingPath, &stamp);
  ring.Close();
  if (stampResult != 0) FailWith(KelvoMessage::kKeyRingNotAccessible, settings->keyRingPath);
  settings->keyRingTime = stamp;

  if (!FindHostFile(&settings->tarnoDirectory, &settings->hostFilePath)) {
    FailWith(KelvoMessage::kHostFileNotAccessible, kHostFileName);
  }

  std::string workDirectory;
  if (!CheckWorkDirectory(settings->workDirectory, &workDirectory)) {
    FailWith(KelvoMessage::kWorkDirectoryInvalid, settings->workDirectory);
  }
  settings->workDirectory = workDirectory;
  settings->bodyFilePath = workDirectory + "MAIL.IN";
  settings->pgpOutputPath = workDirectory + "MAIL.PGP";

  for (std::string* pgpTemplate :
       {&settings->signTemplate, &settings->encryptTemplate, &settings->signEncryptTemplate}) {
    // Filled uncut: a command line that no longer fits is refused when it is run, never run
    // shortened (a shortened one could lose the option that encrypts).
    *pgpTemplate = ReplaceFirstUncut(*pgpTemplate, "%i", settings->bodyFilePath);
    *pgpTemplate = ReplaceFirstUncut(*pgpTemplate, "%o", settings->pgpOutputPath);
    *pgpTemplate = ReplaceFirstUncut(*pgpTemplate, "%u", settings->pgpUser);
  }
}

void ResolvePaths(DravoSettings* settings) {
  std::string pgpFound;
  if (!FindFullPath(settings->pgpProgram, &pgpFound))
    FailWith(DravoMessage::kPgpNotAccessible, settings->pgpProgram);
  settings->pgpProgram = pgpFound;
  settings->pgpDirectory = platform::DirectoryPart(settings->pgpProgram);

  if (!settings->appendMode) {
    std::string viewerFound;
    if (!FindFullPath(settings->viewerProgram, &viewerFound)) {
      FailWith(DravoMessage::kViewerNotAccessible, settings->viewerProgram);
    }
    settings->viewerProgram = viewerFound;
  }

  if (!FindHostFile(&settings->tarnoDirectory, &settings->hostFilePath)) {
    FailWith(DravoMessage::kHostFileNotAccessible, kHostFileName);
  }

  std::string workDirectory;
  if (!CheckWorkDirectory(settings->workDirectory, &workDirectory)) {
    FailWith(DravoMessage::kWorkDirectoryInvalid, settings->workDirectory);
  }
  settings->workDirectory = workDirectory;
  settings->encryptedFilePath = workDirectory + "MAIL.PGP";
  settings->decryptedFilePath = workDirectory + "MAIL.TXT";

  // Uncut, as Kelvo's templates: a line too long is refused, never run shortened.
  settings->decodeTemplate =
      ReplaceFirstUncut(settings->decodeTemplate, "%i", settings->encryptedFilePath);
  settings->decodeTemplate =
      ReplaceFirstUncut(settings->decodeTemplate, "%o", settings->decryptedFilePath);
}

}  // namespace common
