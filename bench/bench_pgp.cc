// A stand-in for PGP in the benchmarks, as lean as a program can be, so that what is timed
// around it is the caller's work:
//   pgp -kv ...             prints one key, as PGP's listing does
//   pgp IN ... -o OUT ...   writes IN into OUT inside PGP's message armour: a session key
//                           packet's header, then IN in base64 (a copy, armoured)
// Output is DOS text. Exit status 0, or 1 when IN cannot be read or OUT written.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool WriteText(int fd, const char* text) { return WriteAll(fd, text, std::strlen(text)); }

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `size` bytes as base64 lines of 64 characters, each ended by CR LF; the final group padded.
size_t Base64Lines(const unsigned char* in, size_t size, char* out) {
  size_t put = 0;
  size_t onLine = 0;
  for (size_t i = 0; i < size; i += 3) {
    const unsigned value = (in[i] << 16) | (i + 1 < size ? in[i + 1] << 8 : 0) |
                           (i + 2 < size ? in[i + 2] : 0);
    out[put++] = kAlphabet[(value >> 18) & 63];
    out[put++] = kAlphabet[(value >> 12) & 63];
    out[put++] = i + 1 < size ? kAlphabet[(value >> 6) & 63] : '=';
    out[put++] = i + 2 < size ? kAlphabet[value & 63] : '=';
    onLine += 4;
    if (onLine == 64 || i + 3 >= size) {
      out[put++] = '\r';
      out[put++] = '\n';
      onLine = 0;
    }
  }
  return put;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-kv") == 0) {
      return WriteText(1, "pub  1024/ABCDEF 1994/01/01  Bench <bench@example.org>\r\n") ? 0 : 1;
    }
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[i + 1];
  }
  if (argc < 2 || out == nullptr) return 1;
  int in = open(argv[1], O_RDONLY);
  int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || fd < 0) return 1;
  bool ok = WriteText(fd, "-----BEGIN PGP MESSAGE-----\r\n\r\nhIwDq3x1ZmFrZXBncAEE\r\n");
  // Whole groups of 3 bytes, so that only the last read pads; 48 bytes fill a line.
  unsigned char buffer[48 * 1024];
  char encoded[sizeof buffer / 48 * 66 + 8];
  size_t held = 0;
  ssize_t got = 0;
  while (ok && (got = read(in, buffer + held, sizeof buffer - held)) > 0) {
    held += static_cast<size_t>(got);
    if (held < sizeof buffer) continue;
    ok = WriteAll(fd, encoded, Base64Lines(buffer, held, encoded));
    held = 0;
  }
  if (ok && held > 0) ok = WriteAll(fd, encoded, Base64Lines(buffer, held, encoded));
  ok = ok && got == 0 && WriteText(fd, "-----END PGP MESSAGE-----\r\n");
  return close(fd) == 0 && ok ? 0 : 1;
}
