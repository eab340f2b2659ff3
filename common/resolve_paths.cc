#include "common/resolve_paths.h"

#include <cstdint>
#include <string>

#include "common/messages.h"
#include "common/run.h"
#include "common/text_limits.h"
#include "platform/binary_file.h"
#include "platform/dos_arguments.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace common {
namespace {

constexpr char kHostFileName[] = "HOSTS.DB";
constexpr char kKeyRingName[] = "PUBRING.PGP";

// Where a search looks.
enum class Search {
  // A file such as HOSTS.DB: the name itself (a bare name in the current directory), then
  // the program's own directory, then PATH.
  kFile,
  // A program: a name with a directory part as it stands and nowhere else; a bare name in the
  // program's own directory, then in the absolute entries of PATH, never in the current
  // directory, where anyone who can write there could plant a "pgp" that gets the pass phrase.
  kProgram,
};

bool HasDirectoryPart(std::string_view name) {
  return !platform::DirectoryPart(name).empty() ||
         (name.size() >= 2 && name[1] == ':' &&
          ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
}

// An entry of PATH that does not depend on the current directory.
bool IsAbsoluteEntry(std::string_view entry) {
  if (entry.empty()) return false;
  if (platform::IsDosForm(entry)) return entry[0] == '\\' || entry[1] == ':';
  return entry[0] == '/';
}

// The steps of the search for one spelling of the name.
bool SearchFor(std::string_view name, Search search, std::string* found) {
  if (name.empty()) return false;
  const bool program = search == Search::kProgram;
  if (!program || HasDirectoryPart(name)) {
    if (platform::FileExists(name)) {
      *found = std::string(name);
      return true;
    }
    if (program) return false;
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
    if (entry.empty() || (program && !IsAbsoluteEntry(entry))) continue;
    std::string candidate = platform::JoinPath(entry, name);
    if (platform::FileExists(candidate)) {
      *found = candidate;
      return true;
    }
  }
  return false;
}

bool Find(std::string_view name, Search search, std::string* found) {
  if (SearchFor(name, search, found)) return true;
  std::string fallback = platform::ProgramNameFallback(name);
  if (!fallback.empty() && SearchFor(fallback, search, found)) return true;
  *found = std::string(name);
  return false;
}

// Finds `name` and gives its full path. A full path longer than a path field would have to be
// cut and would then name another file, so such a file counts as not found.
bool FindFullPath(std::string_view name, Search search, std::string* full) {
  std::string found;
  if (!Find(name, search, &found)) return false;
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

// Whether the character at `at` stands inside double quotes, by the DOS C run-time rules:
// a quote toggles them, unless an odd number of backslashes before it makes it literal.
bool InsideQuotes(std::string_view text, size_t at) {
  bool quoted = false;
  size_t i = 0;
  while (i < at) {
    if (text[i] == '\\') {
      size_t count = 0;
      while (i < at && text[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < at && text[i] == '"') {
        if (count % 2 == 0) quoted = !quoted;
        ++i;
      }
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    ++i;
  }
  return quoted;
}

// HOSTS.DB: in Tarno's directory as written there, else by the search, expanded.
bool FindHostFile(std::string* tarnoDirectory, std::string* hostFilePath) {
  *tarnoDirectory = AddBackslash(*tarnoDirectory);
  std::string inTarno = *tarnoDirectory + kHostFileName;
  if (inTarno.size() <= kMaxPath && platform::FileExists(inTarno)) {
    *hostFilePath = inTarno;
    return true;
  }
  return FindFullPath(kHostFileName, Search::kFile, hostFilePath);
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

// PGP, looked for as a program and made a full path, and its directory; the run ends when it
// is not found. The same in both programs, which name the message each in its catalogue.
template <typename SettingsT>
void ResolvePgp(Run& run, SettingsT* settings) {
  std::string found;
  if (!FindFullPath(settings->pgpProgram, Search::kProgram, &found)) {
    FatalError(run, {KelvoMessage::kPgpNotAccessible, DravoMessage::kPgpNotAccessible},
               {settings->pgpProgram});
  }
  settings->pgpProgram = found;
  settings->pgpDirectory = platform::DirectoryPart(settings->pgpProgram);
}

// HOSTS.DB, and the work directory checked and given its separator; the run ends when either
// fails. The same in both programs.
template <typename SettingsT>
void ResolveHostFileAndWorkDirectory(Run& run, SettingsT* settings) {
  if (!FindHostFile(&settings->tarnoDirectory, &settings->hostFilePath)) {
    FatalError(run, {KelvoMessage::kHostFileNotAccessible, DravoMessage::kHostFileNotAccessible},
               {kHostFileName});
  }
  std::string workDirectory;
  if (!CheckWorkDirectory(settings->workDirectory, &workDirectory)) {
    FatalError(run, {KelvoMessage::kWorkDirectoryInvalid, DravoMessage::kWorkDirectoryInvalid},
               {settings->workDirectory});
  }
  settings->workDirectory = workDirectory;
}

}  // namespace

std::string CommandLineWord(std::string_view path) {
  if (!path.empty() && path.find_first_of(" \t\"<>") == std::string_view::npos) {
    return std::string(path);
  }
  return platform::QuoteDosArgument(path);
}

std::string FillPathPlaceholder(std::string_view text, std::string_view placeholder,
                                std::string_view path) {
  size_t at = placeholder.empty() ? std::string_view::npos : text.find(placeholder);
  if (at == std::string_view::npos) return std::string(text);
  const size_t after = at + placeholder.size();
  const bool quoteFollows = after < text.size() && text[after] == '"';
  const bool endsInBackslash = !path.empty() && path.back() == '\\';
  std::string word;
  if (InsideQuotes(text, at)) {
    // The quoted form without its own quotes: the text's quotes stand around it.
    std::string quoted = platform::QuoteDosArgument(path);
    word = quoted.substr(1, quoted.size() - 2);
    if (!quoteFollows) {
      // Backslashes at its end are doubled for a closing quote, which does not follow here.
      size_t trailing = 0;
      while (trailing < path.size() && path[path.size() - 1 - trailing] == '\\') ++trailing;
      word.resize(word.size() - trailing);
    }
  } else if (quoteFollows && endsInBackslash) {
    // Bare, its backslashes would turn the text's quote into a character.
    word = platform::QuoteDosArgument(path);
  } else {
    word = CommandLineWord(path);
  }
  std::string result(text.substr(0, at));
  result += word;
  result += text.substr(after);
  return result;
}

bool FindProgramFile(std::string_view name, std::string* found) {
  return Find(name, Search::kProgram, found);
}

bool FindFile(std::string_view name, std::string* found) {
  return Find(name, Search::kFile, found);
}

std::string ReplaceFirst(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  return CutText(ReplaceFirstUncut(text, placeholder, value));
}

void ResolvePaths(Run& run, KelvoSettings* settings) {
  ResolvePgp(run, settings);

  std::string keyRing = settings->pgpDirectory + kKeyRingName;
  settings->keyRingPath = CutText(keyRing, kMaxPath);
  settings->keyRingTime = 0;
  // A cut path would name another file.
  if (keyRing.size() > kMaxPath)
    FatalError(run, KelvoMessage::kKeyRingNotAccessible, {settings->keyRingPath});
  platform::BinaryFile ring;
  if (ring.OpenRead(settings->keyRingPath) != 0)
    FatalError(run, KelvoMessage::kKeyRingNotAccessible, {settings->keyRingPath});
  uint32_t stamp = 0;
  int stampResult = platform::FileTimeStamp(settings->keyRingPath, &stamp);
  ring.Close();
  if (stampResult != 0)
    FatalError(run, KelvoMessage::kKeyRingNotAccessible, {settings->keyRingPath});
  settings->keyRingTime = stamp;

  ResolveHostFileAndWorkDirectory(run, settings);
  settings->bodyFilePath = settings->workDirectory + "MAIL.IN";
  settings->pgpOutputPath = settings->workDirectory + "MAIL.PGP";

  for (std::string* pgpTemplate :
       {&settings->signTemplate, &settings->encryptTemplate, &settings->signEncryptTemplate}) {
    // Filled uncut: a command line that no longer fits is refused when it is run, never run
    // shortened (a shortened one could lose the option that encrypts).
    // Each path one argument, blanks and all, however the template quotes it.
    *pgpTemplate = FillPathPlaceholder(*pgpTemplate, "%i", settings->bodyFilePath);
    *pgpTemplate = FillPathPlaceholder(*pgpTemplate, "%o", settings->pgpOutputPath);
    *pgpTemplate = ReplaceFirstUncut(*pgpTemplate, "%u", settings->pgpUser);
  }
}

void ResolvePaths(Run& run, DravoSettings* settings) {
  ResolvePgp(run, settings);

  if (!settings->appendMode) {
    std::string viewerFound;
    if (!FindFullPath(settings->viewerProgram, Search::kProgram, &viewerFound)) {
      FatalError(run, DravoMessage::kViewerNotAccessible, {settings->viewerProgram});
    }
    settings->viewerProgram = viewerFound;
  }

  ResolveHostFileAndWorkDirectory(run, settings);
  settings->encryptedFilePath = settings->workDirectory + "MAIL.PGP";
  settings->decryptedFilePath = settings->workDirectory + "MAIL.TXT";

  // Uncut, as Kelvo's templates: a line too long is refused, never run shortened.
  settings->decodeTemplate =
      FillPathPlaceholder(settings->decodeTemplate, "%i", settings->encryptedFilePath);
  settings->decodeTemplate =
      FillPathPlaceholder(settings->decodeTemplate, "%o", settings->decryptedFilePath);
}

}  // namespace common
