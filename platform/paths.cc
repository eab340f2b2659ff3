#include "platform/paths.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/internal.h"

namespace platform {
namespace {

struct Drive {
  char letter;       // 'A' to 'Z'
  std::string root;  // host directory, without a trailing '/' unless it is "/"
};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

std::string StripTrailingSlashes(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// DOS_DRIVES, read afresh each time so that tests may change it; items that are not
// "L=directory" are ignored.
std::vector<Drive> Drives() {
  std::vector<Drive> drives;
  std::string text = HostEnvironmentValue("DOS_DRIVES");
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    std::string_view item = rest.substr(0, semicolon);
    if (item.size() >= 3 && IsLetter(item[0]) && item[1] == '=') {
      drives.push_back({UpperAscii(item[0]), StripTrailingSlashes(std::string(item.substr(2)))});
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return drives;
}

const Drive* FindDrive(const std::vector<Drive>& drives, char letter) {
  letter = UpperAscii(letter);
  for (const Drive& drive : drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

// The part of `path` below `root` ("" for the root itself), or false when `path` does not
// lie below it.
bool BelowRoot(const std::string& path, const std::string& root, std::string* below) {
  if (root == "/") {
    *below = path.substr(1);
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    below->clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  *below = path.substr(root.size() + 1);
  return true;
}

// Where the current directory lies on a drive: that drive (the one with the longest root
// that holds it) and the directory below its root. A root given through a link is also
// compared in its resolved form, since getcwd reports that one.
const Drive* DriveOfCurrentDirectory(const std::vector<Drive>& drives, std::string* below) {
  std::string cwd = CurrentDirectory();
  const Drive* best = nullptr;
  size_t bestLength = 0;
  for (const Drive& drive : drives) {
    std::string candidates[2] = {drive.root, {}};
    char resolved[PATH_MAX];
    if (realpath(drive.root.c_str(), resolved) != nullptr) candidates[1] = resolved;
    for (const std::string& root : candidates) {
      std::string part;
      if (root.empty() || !BelowRoot(cwd, root, &part)) continue;
      if (best == nullptr || root.size() > bestLength) {
        best = &drive;
        bestLength = root.size();
        *below = part;
      }
    }
  }
  return best;
}

// Splits at '/' and '\', dropping empty components.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Resolves "." and ".." on the text; ".." at the top stays at the top.
void AddResolved(std::string_view path, std::vector<std::string>* parts) {
  for (std::string_view part : Components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    parts->emplace_back(part);
  }
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The entry of `directory` equal to `name` apart from the case of A to Z, the first in byte
// order when several are.
bool FindIgnoringCase(const std::string& directory, std::string_view name, std::string* found) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (!EqualIgnoringAsciiCase(entryName, name)) continue;
    if (!any || entryName.compare(*found) < 0) *found = entryName;
    any = true;
  }
  closedir(dir);
  return any;
}

bool EntryExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// `prefix` (a directory that is taken as it stands, "" or ending with '/') followed by the
// components of `rest` ('/'-separated), each matched exactly or else apart from case. Once a
// component does not exist, the rest is kept as given.
std::string MatchComponents(const std::string& prefix, std::string_view rest) {
  std::string whole = prefix;
  whole.append(rest);
  if (rest.empty() || EntryExists(whole)) return whole;

  std::string result = prefix;
  bool searching = true;
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    std::string component(
        rest.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (searching && !component.empty() && component != "." && component != "..") {
      std::string exact = result + component;
      if (!EntryExists(exact)) {
        std::string found;
        if (errno == ENOENT && FindIgnoringCase(result, component, &found)) {
          component = found;
        } else {
          searching = false;
        }
      }
    }
    result += component;
    if (slash == std::string_view::npos) break;
    result += '/';
    start = slash + 1;
  }
  return result;
}

std::string DosToSlashes(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  return converted;
}

std::string WithTrailingSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

struct ProgramArguments {
  int argc = 0;
  char** argv = nullptr;
  std::string path;
  SecretText tail;
};

// The process's own arguments, kept by InitPlatform: argv is the process's, as main gives it.
ProgramArguments& Arguments() {
  static ProgramArguments arguments;
  return arguments;
}

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string FindProgramPath(const char* argv0) {
  std::string name = argv0 == nullptr ? "" : argv0;
  if (name.find('/') != std::string::npos) return ExpandPath(name);
  if (!name.empty()) {
    for (const std::string& entry : SearchPathEntries()) {
      std::string candidate = entry.empty() ? name : WithTrailingSlash(entry) + name;
      if (IsExecutableFile(candidate)) return ExpandPath(candidate);
    }
  }
  // Started under a name that no search finds (an exec with a made-up argv[0]): the file
  // itself still tells where the program lies.
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  return ExpandPath(name);
}

}  // namespace

bool IsDosForm(std::string_view path) {
  if (HasDrive(path)) return true;
  return path.find('\\') != std::string_view::npos && path.find('/') == std::string_view::npos;
}

char SeparatorFor(std::string_view path) { return IsDosForm(path) ? '\\' : '/'; }

std::string AppendSeparator(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !IsSeparator(result.back())) result += SeparatorFor(path);
  return result;
}

std::string DirectoryPart(std::string_view path) {
  size_t last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string result = AppendSeparator(directory);
  result.append(name);
  return result;
}

int ToHostPath(std::string_view path, std::string* hostPath) {
  if (!IsDosForm(path)) {
    if (!path.empty() && path[0] == '/') {
      *hostPath = MatchComponents("/", path.substr(1));
    } else {
      *hostPath = MatchComponents("", path);
    }
    return kOk;
  }

  std::vector<Drive> drives = Drives();
  std::string_view rest = path;
  const Drive* drive = nullptr;
  if (HasDrive(path)) {
    drive = FindDrive(drives, path[0]);
    if (drive == nullptr) return kPathNotFound;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    if (drives.empty()) return kPathNotFound;
    drive = &drives.front();
  } else {
    *hostPath = MatchComponents("", DosToSlashes(rest));
    return kOk;
  }

  std::string prefix = WithTrailingSlash(drive->root);
  if (rest.empty() || !IsSeparator(rest[0])) {
    // "C:NAME" is relative to the drive's current directory: the current directory when it
    // lies on that drive, else the drive's root.
    std::string below;
    const Drive* current = DriveOfCurrentDirectory(drives, &below);
    if (current == drive && !below.empty()) prefix = WithTrailingSlash(prefix + below);
  } else {
    while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
  }
  *hostPath = MatchComponents(prefix, DosToSlashes(rest));
  return kOk;
}

std::string ExpandPath(std::string_view path) {
  bool trailing = !path.empty() && IsSeparator(path.back());
  std::vector<std::string> parts;

  if (IsDosForm(path)) {
    std::vector<Drive> drives = Drives();
    std::string_view rest = path;
    char letter = 0;
    std::string below;
    const Drive* current = DriveOfCurrentDirectory(drives, &below);
    if (HasDrive(path)) {
      letter = UpperAscii(path[0]);
      rest.remove_prefix(2);
      if ((rest.empty() || !IsSeparator(rest[0])) && current != nullptr &&
          current->letter == letter) {
        AddResolved(below, &parts);
      }
    } else if (!rest.empty() && IsSeparator(rest[0])) {
      if (!drives.empty()) letter = drives.front().letter;
    } else if (current != nullptr) {
      letter = current->letter;
      AddResolved(below, &parts);
    } else {
      // The current directory lies on no drive: the path can only be named in host form.
      return ExpandPath(CurrentDirectory() + "/" + DosToSlashes(rest));
    }
    AddResolved(rest, &parts);

    std::string result;
    if (letter != 0) {
      result += letter;
      result += ':';
    }
    result += '\\';
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) result += '\\';
      result += parts[i];
    }
    if (trailing && !parts.empty()) result += '\\';
    for (char& c : result) c = UpperAscii(c);
    return result;
  }

  if (path.empty() || path[0] != '/') AddResolved(CurrentDirectory(), &parts);
  AddResolved(path, &parts);
  std::string result;
  for (const std::string& part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty()) return "/";
  if (trailing) result += '/';
  return result;
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  std::string host;
  if (ToHostPath(path, &host) != kOk) return false;
  struct stat status;
  return stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsValidDirectory(std::string_view path) {
  if (path.empty()) return false;
  std::string host;
  if (ToHostPath(path, &host) != kOk) return false;
  struct stat status;
  return stat(host.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ProgramNameFallback(std::string_view name) {
  size_t start = DirectoryPart(name).size();
  std::string_view file = name.substr(start);
  if (file.size() <= 4) return {};
  std::string_view extension = file.substr(file.size() - 4);
  if (!EqualIgnoringAsciiCase(extension, ".EXE") && !EqualIgnoringAsciiCase(extension, ".COM")) {
    return {};
  }
  // The directory stays as given: DOS-form directories match apart from case anyway.
  std::string result(name.substr(0, start));
  for (char c : file.substr(0, file.size() - 4)) result += LowerAscii(c);
  return result;
}

std::vector<std::string> SearchPathEntries() {
  std::vector<std::string> entries;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return entries;
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    entries.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return entries;
}

std::string HostEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool HostEnvironmentHolds(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

const std::string& ProgramPath() { return Arguments().path; }

const SecretText& CommandTail() { return Arguments().tail; }

void WipeCommandTailFrom(size_t from) {
  ProgramArguments& arguments = Arguments();
  size_t offset = 0;  // where argv[i] starts in the tail
  for (int i = 1; i < arguments.argc && arguments.argv[i] != nullptr; ++i) {
    char* argument = arguments.argv[i];
    size_t length = std::strlen(argument);
    for (size_t j = 0; j < length; ++j) {
      if (offset + j >= from) argument[j] = '\0';
    }
    offset += length + 1;
  }
  SecretText& tail = arguments.tail;
  for (size_t i = from; i < tail.size(); ++i) tail[i] = ' ';
}

namespace internal {

void SetProgramArguments(int argc, char** argv) {
  ProgramArguments& arguments = Arguments();
  arguments.argc = argc;
  arguments.argv = argv;
  arguments.path = FindProgramPath(argc > 0 ? argv[0] : nullptr);
  // Sized first so that the text, which may hold a pass phrase, is never copied to a larger
  // buffer and left behind in freed memory.
  size_t size = 0;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) size += std::strlen(argv[i]) + 1;
  SecretText& tail = arguments.tail;
  tail.Wipe();
  tail.reserve(size);
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
}

}  // namespace internal
}  // namespace platform
