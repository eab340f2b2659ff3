#include "platform/child.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/paths.h"
#include "platform/redirections.h"
#include "platform/spawn.h"

namespace platform {
namespace {

bool BeginsWithDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// A path that does not depend on the current directory: a host path from "/", a DOS-form
// path with its drive, or from the root of the first drive.
bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/') return true;
  return BeginsWithDrive(path) || (path[0] == '\\' && IsDosForm(path));
}

bool HasDirectoryPart(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos || BeginsWithDrive(name);
}

// The host path of an existing program file given with its directory (or relative to the
// current one), trying the lower-case base name for a ".EXE" or ".COM" that is not there.
// A program that does not exist keeps its own name, so that the start reports it.
int ResolveGivenProgram(std::string_view program, std::string* hostPath) {
  int result = ToHostPath(program, hostPath);
  if (result != kOk) return result;
  if (FileExists(*hostPath)) return kOk;
  std::string fallback = ProgramNameFallback(program);
  if (fallback.empty()) return kOk;
  std::string candidate;
  if (ToHostPath(fallback, &candidate) == kOk && FileExists(candidate)) {
    *hostPath = candidate;
  }
  return kOk;
}

std::vector<std::string> BlockStrings(const char* block, size_t size) {
  std::vector<std::string> strings;
  size_t offset = 0;
  while (block != nullptr && offset < size && block[offset] != '\0') {
    size_t length = strnlen(block + offset, size - offset);
    strings.emplace_back(block + offset, length);
    offset += length + 1;
  }
  return strings;
}

// A program without a directory part, looked up on the child's own PATH, as an interpreter
// would; empty and relative entries are skipped, so the current directory is never searched
// (a program planted there would get the pass phrase).
bool SearchPath(const std::vector<std::string>& environment, std::string_view name,
                std::string* hostPath) {
  std::string_view path;
  for (const std::string& entry : environment) {
    if (entry.compare(0, 5, "PATH=") == 0) {
      path = std::string_view(entry).substr(5);
      break;
    }
  }
  std::vector<std::string> names{std::string(name)};
  std::string fallback = ProgramNameFallback(name);
  if (!fallback.empty()) names.push_back(fallback);
  for (const std::string& candidateName : names) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view directory = path.substr(start, end - start);
      start = end + 1;
      if (!IsAbsolutePath(directory)) continue;
      std::string candidate;
      if (ToHostPath(JoinPath(directory, candidateName), &candidate) == kOk &&
          FileExists(candidate)) {
        *hostPath = candidate;
        return true;
      }
    }
  }
  return false;
}

std::string HostArgument(const std::string& word) {
  if (!BeginsWithDrive(word)) return word;
  std::string hostPath;
  if (ToHostPath(word, &hostPath) != kOk) return word;
  return hostPath;
}

void TranslatePgpPath(std::vector<std::string>* environment) {
  for (std::string& entry : *environment) {
    if (entry.compare(0, 8, "PGPPATH=") != 0) continue;
    std::string value = entry.substr(8);
    if (!IsDosForm(value)) continue;
    std::string hostPath;
    if (ToHostPath(value, &hostPath) != kOk) continue;
    if (value.back() == '\\' && (hostPath.empty() || hostPath.back() != '/')) hostPath += '/';
    entry = "PGPPATH=" + hostPath;
  }
}

// The host path of `program`: found on the child's PATH by the interpreter when it has no
// directory part, else as given. Returns 0 or the DOS error number of the start.
int FindProgram(const std::string& program, bool throughInterpreter,
                const std::vector<std::string>& environment, std::string* hostProgram) {
  if (throughInterpreter && !HasDirectoryPart(program)) {
    return SearchPath(environment, program, hostProgram) ? kOk : kFileNotFound;
  }
  int result = ResolveGivenProgram(program, hostProgram);
  if (result != kOk) return result;
  // A program that is not there is reported before anything is redirected or handed over.
  struct stat info;
  if (stat(hostProgram->c_str(), &info) != 0) {
    return internal::StartErrorFromErrno(errno, *hostProgram);
  }
  return kOk;
}

}  // namespace

int RunChild(std::string_view commandLine, bool throughInterpreter, const char* envBlock,
             size_t envSize, ChildTerminal* terminal, int* exitStatus) {
  *exitStatus = 0;
  std::vector<std::string> environment = BlockStrings(envBlock, envSize);
  TranslatePgpPath(&environment);

  const internal::CommandLine line = internal::ParseCommandLine(commandLine, throughInterpreter);
  const std::vector<std::string>& words = line.words;
  if (words.empty() || words.front().empty()) return kFileNotFound;
  std::string hostProgram;
  int result = FindProgram(words.front(), throughInterpreter, environment, &hostProgram);
  if (result != kOk) return result;

  std::vector<std::string> arguments{hostProgram};
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(HostArgument(words[i]));

  // A file the redirection could not make is not the child's output, whatever it holds: the
  // run fails, so that nobody reads it as such.
  internal::Redirections redirections;
  if (!internal::OpenRedirections(line.tokens, &redirections)) return kAccessDenied;
  result =
      internal::Spawn(hostProgram, arguments, environment, &redirections, terminal, exitStatus);
  // The environment holds the pass phrase; the arguments may name what it protects.
  for (std::vector<std::string>* strings : {&arguments, &environment}) {
    for (std::string& text : *strings) explicit_bzero(text.data(), text.size());
  }
  return result;
}

}  // namespace platform
