/*
 * Runs pgp and gpg as child processes on a chosen home directory and turns what they print into
 * keys, process lists and key files for tests. Every child gets an environment built up from one
 * short base list, with HOME set to the directory in use. gpg leaves agents running behind it, so
 * both TestHome and the twin key maker stop them when they finish. The twin key maker combines the
 * pieces: it makes a seed key, searches creation times with the SHA-1 code, and has gpg rebuild
 * the seed under two of them.
 */
#include "pgp/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace pgp::testing_support {
namespace {

// Undoes the "\x3a" escapes of gpg's colon listing.
std::string Unescape(const std::string& field) {
  // One pass from left to right, so a decoded character is never decoded again: "\x5cx3a" becomes
  // "\x3a", not a colon.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

const std::vector<std::string> kBaseEnvironment = {"PATH=/usr/bin:/bin"};

std::vector<std::string> WithHome(const std::string& home) {
  std::vector<std::string> environment = kBaseEnvironment;
  environment.push_back("HOME=" + home);
  return environment;
}

ProcessResult RunGpg(const std::string& home, const std::vector<std::string>& args,
                     std::string_view input = {}) {
  // User ids on gpg's command line are UTF-8 whatever the locale.
  std::vector<std::string> argv = {"--homedir", home, "--batch", "--display-charset", "utf-8"};
  // The caller's arguments go last because gpg wants its options ahead of the command and the
  // command's operands.
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess("/usr/bin/gpg", argv, WithHome(home), {.input = std::string(input)});
}

// Best effort: the result is dropped, so a failure here goes unnoticed by the caller.
void StopAgents(const std::string& home) {
  RunProcess("/usr/bin/gpgconf", {"--homedir", home, "--kill", "all"}, WithHome(home));
}

}  // namespace

std::string PgpProgram() { return std::string(KD_BIN_DIR) + "/pgp"; }

// The agent option is appended to the text already in the file, so that text has to end with a
// line end. If the file could not be read, the new text starts with "<missing>", which leaves the
// gap visible.
TestHome::TestHome() {
  // pgp prepares the home (gpg.conf, gpg-agent.conf) before gpg makes any key in it.
  Pgp({"-kv"});
  // Secret keys protected with few hash rounds: unlocking one then takes milliseconds instead
  // of most of a second, which is what many runs in a row need.
  WriteFile(dir_ / "gpg-agent.conf",
            ReadFile(dir_ / "gpg-agent.conf").value_or("<missing>") + "s2k-count 65536\n");
}

// The body runs before the members are destroyed, so the agents are told to stop while dir_ still
// exists.
TestHome::~TestHome() { StopAgents(path()); }

// A null passPhrase leaves PGPPASS out altogether, while an empty one sets it to nothing; a test
// can tell the two cases apart.
std::vector<std::string> TestHome::Environment(const char* passPhrase) const {
  std::vector<std::string> environment = WithHome(path());
  environment.push_back("PGPPATH=" + path() + "/");
  if (passPhrase != nullptr) environment.push_back(std::string("PGPPASS=") + passPhrase);
  return environment;
}

ProcessResult TestHome::Pgp(const std::vector<std::string>& args, const char* passPhrase,
                            std::string_view input) const {
  return RunProcess(PgpProgram(), args, Environment(passPhrase), {.input = std::string(input)});
}

ProcessResult TestHome::Gpg(const std::vector<std::string>& args, std::string_view input) const {
  return RunGpg(path(), args, input);
}

// gpg's output is not parsed for the new key; the key list is searched for an exact user id
// instead. If two keys share the id, the one listed first is returned. An empty result means that
// gpg failed or no key matched.
std::string TestHome::MakeKey(const std::string& userId, const std::string& passPhrase) const {
  const ProcessResult made = Gpg({"--pinentry-mode", "loopback", "--passphrase", passPhrase,
                                  "--quick-gen-key", userId, "future-default", "default", "never"});
  if (made.exitCode != 0) return "";
  for (const ColonKey& key : ColonKeys()) {
    if (key.userId == userId) return key.fingerprint;
  }
  return "";
}

// Records follow their key line by line: "pub" opens an entry, and the next "fpr" and "uid" fill
// it. The two flags keep only the first of each, so further user ids and subkey fingerprints do
// not overwrite the primary's. They are false until a "pub" has been seen, which is what makes
// keys.back() valid.
std::vector<TestHome::ColonKey> TestHome::ColonKeys() const {
  std::vector<ColonKey> keys;
  const ProcessResult listed = Gpg({"--with-colons", "--list-keys"});
  bool wantFingerprint = false, wantUserId = false;
  for (const std::string& line : testsupport::Split(listed.out, '\n')) {
    const std::vector<std::string> fields = testsupport::Split(line, ':');
    if (fields.empty()) continue;
    if (fields[0] == "pub" && fields.size() > 4) {
      keys.push_back({"", fields[4], ""});
      wantFingerprint = wantUserId = true;
    } else if (fields[0] == "sub") {
      wantFingerprint = false;
    } else if (fields[0] == "fpr" && wantFingerprint && fields.size() > 9) {
      keys.back().fingerprint = fields[9];
      wantFingerprint = false;
    } else if (fields[0] == "uid" && wantUserId && fields.size() > 9) {
      keys.back().userId = Unescape(fields[9]);
      wantUserId = false;
    }
  }
  return keys;
}

std::vector<pid_t> AgentsOf(const std::string& home) {
  std::vector<pid_t> agents;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return agents;
  while (struct dirent* entry = readdir(proc)) {
    // Entries such as "self" give 0 here and are skipped, leaving the numbered process
    // directories.
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::vector<std::string> args = testsupport::Split(
        ReadFile("/proc/" + std::string(entry->d_name) + "/cmdline").value_or(""), '\0');
    // A process that ended since readdir reads as an empty command line and drops out here.
    if (args.empty() || args[0].find("gpg-agent") == std::string::npos) continue;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      // The home must be an argument of its own, spelled exactly as the caller gives it.
      if (args[i] == "--homedir" && args[i + 1] == home) {
        agents.push_back(pid);
        break;
      }
    }
  }
  closedir(proc);
  return agents;
}

// Linux shows the environment the process was started with here, not changes it made later.
std::vector<std::string> EnvironmentOf(pid_t pid) {
  return testsupport::Split(ReadFile("/proc/" + std::to_string(pid) + "/environ").value_or(""),
                            '\0');
}

std::string Sha1Hex(std::string_view data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string message(data);
  // The length is taken before padding. For 3 bytes of data, the 0x80 byte and 52 zeros bring the
  // message to 56, and the 8 length bytes, holding 24, complete one block of 64. Data of 60 bytes
  // runs on to 120 and takes two blocks.
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xFF);
  const auto rotate = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  for (size_t block = 0; block < message.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int k = 0; k < 4; ++k) {
        // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite
        // the bytes already shifted in.
        w[i] = (w[i] << 8) | static_cast<unsigned char>(message[block + i * 4 + k]);
      }
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      // Must be computed before the shifts below, which overwrite its inputs; the sums wrap modulo
      // 2^32 as SHA-1 requires.
      const uint32_t t = rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  // Each write puts 8 digits and a null, which the next write covers; the last null lands at index
  // 40. The digits are upper case.
  char hex[41];
  for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08X", h[i]);
  return std::string(hex, 40);
}

// Writes two armored public keys whose key ids end in the same six hex digits and returns those
// digits. On failure of a checked step it returns an empty string, and keyFile is written only
// after the export has succeeded.
std::string MakeTwinKeys(const std::string& keyFile) {
  TempDir scratch;
  const std::string home = scratch.path();
  // Declared after scratch and so destroyed before it: on every return the agents are stopped
  // while their home still exists.
  struct Stopper {
    std::string home;
    ~Stopper() { StopAgents(home); }
  } stopper{home};
  if (RunGpg(home, {"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                    "Seed <seed@example.org>", "ed25519", "sign", "never"})
          .exitCode != 0) {
    return "";
  }
  // The keygrip names the key material alone, without the creation time, so one grip can serve for
  // two keys with different ids.
  std::string grip;
  for (const std::string& line :
       testsupport::Split(RunGpg(home, {"--with-colons", "--with-keygrip", "-K"}).out, '\n')) {
    const std::vector<std::string> fields = testsupport::Split(line, ':');
    if (fields.size() > 9 && fields[0] == "grp") {
      grip = fields[9];
      break;
    }
  }
  const std::string exported = RunGpg(home, {"--export", "seed@example.org"}).out;
  if (grip.empty() || exported.size() < 3) return "";
  // The primary key packet (tag 6) in the old format, as gpg writes it.
  const unsigned char tag = static_cast<unsigned char>(exported[0]);
  // The tag's low bits give the size of the length field. A packet starting 0x98 0x33 has a
  // 51-byte body at offset 2; 0x99 means two length bytes, high byte first, and a body at offset
  // 3.
  size_t offset, length;
  if (tag == 0x98) {
    length = static_cast<unsigned char>(exported[1]);
    offset = 2;
  } else if (tag == 0x99) {
    length = static_cast<size_t>(static_cast<unsigned char>(exported[1])) << 8 |
             static_cast<unsigned char>(exported[2]);
    offset = 3;
  } else {
    return "";
  }
  std::string body = exported.substr(offset, length);
  // Rejects a truncated export and any version but 4, since the time offsets and the key id rule
  // below are those of version 4.
  if (body.size() != length || body[0] != 4) return "";
  const uint32_t seedTime = static_cast<uint32_t>(static_cast<unsigned char>(body[1])) << 24 |
                            static_cast<unsigned char>(body[2]) << 16 |
                            static_cast<unsigned char>(body[3]) << 8 |
                            static_cast<unsigned char>(body[4]);
  // A v4 key id is the end of SHA-1 over 0x99, the body's length and the body, whose bytes 1
  // to 4 are the creation time: two times that give the same last six digits are twins.
  std::map<std::string, uint32_t> seen;
  // Six hex digits allow 16,777,216 endings, but any two times may match each other, so about
  // 4,800 tries already give even odds. The limit of 200,000 makes a miss very unlikely. Counting
  // back from the seed's time keeps both dates in the past.
  uint32_t first = 0, second = 0;
  std::string digits;
  for (uint32_t back = 1000; back < 1000 + 200000 && digits.empty(); ++back) {
    const uint32_t when = seedTime - back;
    for (int i = 0; i < 4; ++i) body[1 + i] = static_cast<char>((when >> (24 - 8 * i)) & 0xFF);
    // The hash takes 0x99 and a two-byte length even when the exported packet had the one-byte
    // form.
    std::string packet = "\x99";
    packet += static_cast<char>(body.size() >> 8);
    packet += static_cast<char>(body.size() & 0xFF);
    packet += body;
    const std::string end = Sha1Hex(packet).substr(34);
    // emplace leaves an existing entry alone, so on a repeat the iterator still holds the earlier
    // match's time. Setting digits then ends the loop.
    const auto [it, fresh] = seen.emplace(end, when);
    if (!fresh) {
      first = it->second;
      second = when;
      digits = end;
    }
  }
  if (digits.empty()) return "";
  std::string parameters;
  int number = 0;
  // Both keys reuse the seed's material through Key-Grip. The date must be in UTC and exact to the
  // second, because another time would change the key id and lose the match.
  for (const uint32_t when : {first, second}) {
    const time_t seconds = when;
    struct tm utc = {};
    gmtime_r(&seconds, &utc);
    char date[32];
    strftime(date, sizeof date, "%Y%m%dT%H%M%S", &utc);
    ++number;
    parameters += "%no-protection\nKey-Type: eddsa\nKey-Grip: " + grip +
                  "\nKey-Usage: sign\nSubkey-Type: ecdh\nSubkey-Curve: cv25519\n"
                  "Subkey-Usage: encrypt\nName-Real: Twin " +
                  std::to_string(number) + "\nName-Email: twin" + std::to_string(number) +
                  "@example.org\nCreation-Date: " + date + "\nExpire-Date: 0\n%commit\n";
  }
  const std::string parameterFile = scratch / "twins.txt";
  WriteFile(parameterFile, parameters);
  if (RunGpg(home, {"--gen-key", parameterFile}).exitCode != 0) return "";
  // Exporting by the twins' addresses keeps the seed key, which is in the same keyring, out of the
  // file.
  const ProcessResult twins =
      RunGpg(home, {"--armor", "--export", "twin1@example.org", "twin2@example.org"});
  if (twins.exitCode != 0 || twins.out.empty()) return "";
  WriteFile(keyFile, twins.out);
  return digits;
}

}  // namespace pgp::testing_support
