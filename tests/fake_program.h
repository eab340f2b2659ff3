#ifndef TESTS_FAKE_PROGRAM_H_
#define TESTS_FAKE_PROGRAM_H_

// What the fake programs of the tests share. They run as children of the programs under test,
// often with a stripped environment, so everything they need comes from their own directory.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fake_program {

// What the fake PGP writes for an encryption, signed or not (also read by the tests that check
// it in place of a body): its first packet is a public-key encrypted session key, as Kelvo
// requires of a message to be kept private.
inline constexpr char kPgpArmour[] =
    "-----BEGIN PGP MESSAGE-----\r\n"
    "Version: 2.6.3i\r\n"
    "\r\n"
    "hIwDq3x1ZmFrZXBncAEEAKb0Zm9yIHRlc3RzIG9ubHkgbm90IGEgcmVhbCBtZXNz\r\n"
    "=fAkE\r\n"
    "-----END PGP MESSAGE-----\r\n";

// What it writes for a signature alone: a message block whose first packet is a one-pass
// signature, readable by anyone.
inline constexpr char kPgpSignedArmour[] =
    "-----BEGIN PGP MESSAGE-----\r\n"
    "Version: 2.6.3i\r\n"
    "\r\n"
    "kA0DAAoWAWZha2VwZ3Agc2lnbmVkIHRleHQsIGZvciB0ZXN0cyBvbmx5ISE=\r\n"
    "=sIgN\r\n"
    "-----END PGP MESSAGE-----\r\n";

// The directory the fake was installed in, from /proc/self/exe.
inline std::string OwnDirectory() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

inline bool ReadWhole(const std::string& path, std::string* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  bytes->clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  std::fclose(file);
  return true;
}

// Control bytes and "%" as %XX, so that one record is one line of the log.
inline std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127 || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace fake_program

#endif  // TESTS_FAKE_PROGRAM_H_
