/*
 * Locates gpg and gpgconf by trying candidate paths in a list of directories.
 * GnupgSearchDirectories builds that list from a PATH value and the fixed install directories, and
 * FindGnupgPrograms takes it and returns both paths or an error that names the places searched.
 */
#include "pgp/gnupg_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pgp {
namespace {

constexpr const char* kInstallDirectories[] = {"/usr/bin", "/usr/local/bin", "/bin"};

// The regular file test matters because a directory named gpg could pass the X_OK check as well.
bool IsProgram(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Find(const std::vector<std::string>& directories, const char* name) {
  for (const std::string& directory : directories) {
    const std::string candidate = directory + "/" + name;
    if (IsProgram(candidate)) return candidate;
  }
  return "";
}

std::string Joined(const std::vector<std::string>& directories) {
  std::string text;
  for (const std::string& directory : directories) text += (text.empty() ? "" : ", ") + directory;
  return text;
}

}  // namespace

std::vector<std::string> GnupgSearchDirectories(const char* pathVariable) {
  std::vector<std::string> directories;
  const auto add = [&](std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // Compared after trailing slashes are gone, so "/usr/bin/" and "/usr/bin" count as one; the
    // first position is kept.
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(std::move(directory));
    }
  };
  const std::string path = pathVariable != nullptr ? pathVariable : "";
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // A relative entry (an empty one means ".") depends on where pgp was started from; the
    // program that is given the pass phrase is never taken from there.
    if (end > start && path[start] == '/') add(path.substr(start, end - start));
    // Steps over the colon; after the last entry this goes past the size and ends the loop.
    start = end + 1;
  }
  for (const char* directory : kInstallDirectories) add(directory);
  return directories;
}

Status FindGnupgPrograms(const std::vector<std::string>& directories, GnupgPrograms* programs) {
  const std::string gpg = Find(directories, "gpg");
  if (gpg.empty()) {
    return Status::Error("GnuPG (gpg 2) is not installed: no gpg in " + Joined(directories));
  }
  // Find joins directory and name with "/", so rfind has a slash to find.
  std::string gpgconf = gpg.substr(0, gpg.rfind('/')) + "/gpgconf";
  if (!IsProgram(gpgconf)) gpgconf = Find(directories, "gpgconf");
  if (gpgconf.empty()) {
    return Status::Error("GnuPG is incomplete: gpg is " + gpg + ", but there is no gpgconf in " +
                         Joined(directories));
  }
  // Written once both are known, so a failure leaves the caller's struct as it was.
  programs->gpg = gpg;
  programs->gpgconf = gpgconf;
  return Status::Ok();
}

}  // namespace pgp
