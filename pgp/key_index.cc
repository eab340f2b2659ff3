/*
 * Writes and reads a text index of a key ring: a header line, a line with the ring file's stamp,
 * one line per key and a closing "end". StampOf builds the stamp from the file's metadata, and
 * FormatKeyIndex stores it with the keys. LookUpRecipient compares the header and stamp lines as
 * exact text before it looks at a key, so a changed ring gives no answer.
 */
#include "pgp/key_index.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace pgp {
namespace {

constexpr std::string_view kHeader = "pgp key index 1";

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string StampText(const RingStamp& stamp) {
  return "ring " + std::to_string(stamp.device) + " " + std::to_string(stamp.inode) + " " +
         std::to_string(stamp.size) + " " + std::to_string(stamp.modified) + " " +
         std::to_string(stamp.changed);
}

}  // namespace

Status StampOf(const std::string& path, RingStamp* stamp) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  }
  stamp->device = info.st_dev;
  stamp->inode = info.st_ino;
  stamp->size = static_cast<uint64_t>(info.st_size);
  // The seconds are widened to 64 bits before the multiplication, which would overflow 32 bits.
  stamp->modified = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  stamp->changed = int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  return Status::Ok();
}

std::string FormatKeyIndex(const RingStamp& stamp, const std::vector<KeyInfo>& keys) {
  std::string text(kHeader);
  text += "\n" + StampText(stamp) + "\n";
  for (const KeyInfo& key : keys) {
    const bool usable =
        key.canEncrypt && !key.revoked && !key.expired && !key.disabled && !key.invalid;
    text += key.keyId + " " + key.fingerprint + " " + (usable ? "E" : "-") + "\n";
  }
  text += "end\n";
  return text;
}

std::optional<std::string> LookUpRecipient(std::string_view indexText, const RingStamp& current,
                                           std::string_view digits) {
  std::istringstream lines{std::string(indexText)};
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return std::nullopt;
  if (!std::getline(lines, line) || line != StampText(current)) return std::nullopt;
  std::optional<std::string> found;
  int matches = 0;
  bool complete = false;
  while (std::getline(lines, line)) {
    if (line == "end") {
      complete = true;
      break;
    }
    std::istringstream fields(line);
    std::string keyId, fingerprint, use;
    if (!(fields >> keyId >> fingerprint >> use)) return std::nullopt;
    if (!EndsWith(keyId, digits)) continue;
    // Counted before usability is looked at: a usable and an unusable key with the same ending
    // make two matches, so neither is picked.
    ++matches;
    if (use == "E") found = fingerprint;
  }
  // A text without its "end" line may lack further matches, so even a key already found is
  // dropped. A single match marked "-" passes this check but leaves `found` empty.
  if (!complete || matches != 1) return std::nullopt;
  return found;
}

}  // namespace pgp
