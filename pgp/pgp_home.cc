/*
 * Picks the directory that serves as the GnuPG home and decides whether the files in it may be
 * used. FindHome only yields a path; CheckHomeDirectory then has to pass before PrepareHome, which
 * may create files there. PrepareHome checks or writes the two configuration files and then looks
 * at the key ring and index, while ReadDefaultKey and CheckKeyRing answer later questions about
 * the same home. No state is kept between calls: what counts is what the disk holds at that
 * moment.
 */
#include "pgp/pgp_home.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "pgp/key_index.h"

namespace pgp {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Absolute, with "." and ".." resolved on the text and no link followed.
std::string MakeAbsolute(std::string_view path) {
  std::string full = !path.empty() && path[0] == '/' ? std::string(path)
                                                     : CurrentDirectory() + "/" + std::string(path);
  // "/home/a/../b/./pgp/" leaves the parts home, b and pgp, so the result is "/home/b/pgp". The
  // empty parts that doubled and trailing slashes make are dropped.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A directory can carry the execute bit too, so access alone is not enough. stat follows links, so
// a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Refuses a file or directory that a user other than this one could change: gpg reads its
// settings and keys from there, and one line of another user's (a hidden recipient, a key of
// theirs) would let them read every message. A missing file is fine.
Status CheckPrivate(const std::string& path, const std::string& what) {
  // Follows links, so the owner and mode judged are those of the file a link leads to.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Error("cannot check " + what + path + ": " + strerror(errno));
  }
  if (info.st_uid != geteuid()) {
    return Status::Error(what + path + " belongs to user " + std::to_string(info.st_uid) +
                         ", not to you: make it yours (chown) or use a PGP directory of your own");
  }
  // Only write bits count: 0644 passes, while 0664 has the group's 0020 set and is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return Status::Error(what + path + " can be changed by other users (mode " + mode +
                         "): chmod go-w " + path);
  }
  return Status::Ok();
}

// The options of a GnuPG configuration file: each option's arguments, in the file's order.
using Options = std::map<std::string, std::vector<std::string>>;

// Returns false only when the file cannot be opened or read. A missing file is a success with
// `*exists` false and nothing added, which lets the caller tell it from an empty one. Entries are
// appended to `*options`, so pass an empty map.
bool ReadOptions(const std::string& path, Options* options, bool* exists, std::string* error) {
  *exists = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  *exists = true;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read " + path + ": " + strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Carriage returns count as blanks, so a file with DOS line ends reads the same.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.back())) line.pop_back();
    size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    line.erase(0, first);
    if (line.empty() || line[0] == '#') continue;
    // "keyring   PUBRING.PGP" splits into the name "keyring" and the argument "PUBRING.PGP". An
    // option without an argument stores an empty string, so no list in the map is ever empty and
    // back() on a found one is valid.
    size_t split = 0;
    while (split < line.size() && !blank(line[split])) ++split;
    std::string argument = line.substr(split);
    first = 0;
    while (first < argument.size() && blank(argument[first])) ++first;
    argument.erase(0, first);
    (*options)[line.substr(0, split)].push_back(argument);
  }
  return true;
}

// Creates `path` with `text`, readable by the user alone; never replaces a file.
Status WriteNewFile(const std::string& path, const std::string& text) {
  // O_EXCL makes open fail when the name already exists, even as a dangling link, so a file that
  // turned up since the check is not overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("cannot create " + path + ": " + strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const std::string why = put < 0 ? strerror(errno) : "disk full";
      close(fd);
      // A half-written configuration left here would be read as the user's own by the next run,
      // and might be refused.
      unlink(path.c_str());
      return Status::Error("cannot write " + path + ": " + why);
    }
    done += static_cast<size_t>(put);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    const std::string why = strerror(errno);
    unlink(path.c_str());
    return Status::Error("cannot write " + path + ": " + why);
  }
  return Status::Ok();
}

// CheckGpgConf reads these lines back on the next run, so they must satisfy its tests; a change to
// one may need a change to the other.
constexpr char kGpgConf[] =
    "# The public keys live in PUBRING.PGP, so that its time stamp changes exactly when keys\n"
    "# change. Each recipient's key is picked by hand, so every key on the ring is trusted.\n"
    "no-default-keyring\n"
    "keyring PUBRING.PGP\n"
    "trust-model always\n";

constexpr char kAgentConf[] =
    "# The pass phrase comes from the program that runs pgp, never from a prompt, and is never\n"
    "# kept between runs.\n"
    "allow-loopback-pinentry\n"
    "default-cache-ttl 0\n"
    "max-cache-ttl 0\n"
    "pinentry-program /bin/false\n";

// Reads the configuration file at `path`, which must be the user's alone, into `options`; a
// missing one is written with `text` and leaves `*written` set.
Status ReadOrWriteConfiguration(const std::string& path, const char* text, Options* options,
                                bool* written) {
  *written = false;
  Status status = CheckPrivate(path, "");
  if (!status.ok()) return status;
  bool exists = false;
  std::string error;
  if (!ReadOptions(path, options, &exists, &error)) return Status::Error(error);
  if (exists) return Status::Ok();
  *written = true;
  return WriteNewFile(path, text);
}

Status CheckGpgConf(const std::string& home) {
  const std::string path = home + "/gpg.conf";
  Options options;
  bool written = false;
  Status status = ReadOrWriteConfiguration(path, kGpgConf, &options, &written);
  // A file just written leaves `options` empty, so it must not reach the tests below: they would
  // refuse it.
  if (!status.ok() || written) return status;
  // The comparison wants exactly one keyring line with the bare name. A second one fails even when
  // it repeats PUBRING.PGP, and so does a path such as "./PUBRING.PGP".
  const auto keyrings = options.find("keyring");
  if (options.count("no-default-keyring") == 0 || keyrings == options.end() ||
      keyrings->second != std::vector<std::string>{kKeyRingName} ||
      options.count("primary-keyring") != 0) {
    return Status::Error(path +
                         " must keep the keys in PUBRING.PGP alone: it needs the lines "
                         "\"no-default-keyring\" and \"keyring PUBRING.PGP\" and no other keyring");
  }
  return Status::Ok();
}

Status CheckAgentConf(const std::string& home, bool passPhraseNeeded) {
  const std::string path = home + "/gpg-agent.conf";
  Options options;
  bool written = false;
  Status status = ReadOrWriteConfiguration(path, kAgentConf, &options, &written);
  if (!status.ok() || written) return status;
  // Without a pass phrase to hand over, the agent's way of taking one does not matter.
  if (!passPhraseNeeded) return Status::Ok();
  // The last line of an option decides: 600 followed by 0 passes, 0 followed by 60 does not. The
  // text is compared, so "00" is refused too.
  const auto lastIsZero = [&](const char* name) {
    const auto found = options.find(name);
    return found != options.end() && found->second.back() == "0";
  };
  if (options.count("allow-loopback-pinentry") == 0 ||
      options.count("no-allow-loopback-pinentry") != 0 || !lastIsZero("default-cache-ttl") ||
      !lastIsZero("max-cache-ttl")) {
    return Status::Error(path +
                         " must let the pass phrase through and keep none: it needs the lines "
                         "\"allow-loopback-pinentry\", \"default-cache-ttl 0\" and "
                         "\"max-cache-ttl 0\"");
  }
  return Status::Ok();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool Resolve(const std::string& path, std::string* resolved) {
  // With a null buffer realpath allocates the result, which is freed below. It fails for a path
  // that does not exist, and `*resolved` then keeps its old value.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  *resolved = real;
  free(real);
  return true;
}

}  // namespace

// Takes the first source that applies and does not fall back: a PGPPATH that names no directory is
// an error even when argv0 would have given one. `*home` is written only on success.
Status FindHome(const char* pgppath, std::string_view argv0, const char* pathVariable,
                std::string* home) {
  std::string directory;
  if (pgppath != nullptr && pgppath[0] != '\0') {
    directory = MakeAbsolute(pgppath);
    if (!IsDirectory(directory)) {
      return Status::Error("PGPPATH names no directory: " + std::string(pgppath));
    }
  } else if (argv0.find('/') != std::string_view::npos) {
    directory = MakeAbsolute(DirectoryOf(argv0));
  } else {
    const std::string path = pathVariable != nullptr ? pathVariable : "";
    size_t start = 0;
    // `<=` lets the loop see an empty last entry: for "/bin:", of size 5, the second pass starts
    // at 5. An empty entry means the current directory, as in a shell's search, so an empty or
    // null PATH looks there once.
    while (directory.empty() && start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      const std::string entry = end > start ? path.substr(start, end - start) : ".";
      if (IsExecutableFile(entry + "/" + std::string(argv0))) directory = MakeAbsolute(entry);
      start = end + 1;
    }
    if (directory.empty()) {
      return Status::Error("cannot tell where pgp was started from; set PGPPATH");
    }
  }
  if (!IsDirectory(directory)) return Status::Error("no such directory: " + directory);
  *home = directory;
  return Status::Ok();
}

Status CheckHomeDirectory(const std::string& home) {
  return CheckPrivate(home, "the PGP directory ");
}

// Stops at the first refusal, so gpg.conf may already have been written when gpg-agent.conf is
// refused. Repeating the call does no harm: files that exist are checked, not rewritten.
Status PrepareHome(const std::string& home, bool passPhraseNeeded) {
  Status status = CheckGpgConf(home);
  if (!status.ok()) return status;
  status = CheckAgentConf(home, passPhraseNeeded);
  if (!status.ok()) return status;
  status = CheckPrivate(home + "/" + kKeyRingName, "the key ring ");
  if (!status.ok()) return status;
  // The index names the key each message is encrypted to.
  return CheckPrivate(home + "/" + kKeyIndexName, "the key index ");
}

// A missing gpg.conf, no "default-key" line and one without an argument all give an empty name and
// Ok, so callers test the name as well as the Status.
Status ReadDefaultKey(const std::string& home, std::string* name) {
  name->clear();
  Options options;
  bool exists = false;
  std::string error;
  if (!ReadOptions(home + "/gpg.conf", &options, &exists, &error)) return Status::Error(error);
  const auto found = options.find("default-key");
  if (found != options.end()) *name = found->second.back();
  return Status::Ok();
}

// There are two ways to match. The first needs both files to exist and compares where they really
// are. The second compares directory and name, so "pubring.pgp" in the home is accepted although a
// file system with case may have no such file, and so is the ring of a home that has none yet.
Status CheckKeyRing(const std::string& home, const std::string& ring) {
  std::string ringFile, homeRing;
  if (Resolve(ring, &ringFile) && Resolve(home + "/" + kKeyRingName, &homeRing) &&
      ringFile == homeRing) {
    return Status::Ok();
  }
  std::string ringDirectory, homeDirectory;
  if (EqualsIgnoringCase(FileNameOf(ring), kKeyRingName) &&
      Resolve(DirectoryOf(ring), &ringDirectory) && Resolve(home, &homeDirectory) &&
      ringDirectory == homeDirectory) {
    return Status::Ok();
  }
  return Status::Error("the key ring " + ring + " is not this PGP's key ring " + home + "/" +
                       kKeyRingName);
}

}  // namespace pgp
