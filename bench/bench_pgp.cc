// A stand-in for PGP in the benchmarks, as lean as a program can be, so that what is timed
// around it is the caller's work:
//   pgp -kv ...             prints one key, as PGP's listing does
//   pgp IN ... -o OUT ...   writes IN into OUT inside PGP's message armour (a copy, armoured)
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
  bool ok = WriteText(fd, "-----BEGIN PGP MESSAGE-----\r\n\r\n");
  char buffer[64 * 1024];
  ssize_t got = 0;
  while (ok && (got = read(in, buffer, sizeof buffer)) > 0) {
    ok = WriteAll(fd, buffer, static_cast<size_t>(got));
  }
  ok = ok && got == 0 && WriteText(fd, "-----END PGP MESSAGE-----\r\n");
  return close(fd) == 0 && ok ? 0 : 1;
}
