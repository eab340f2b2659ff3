// The child of the interpreter target: writes its arguments, each in brackets, and a line end,
// then copies its standard input to its standard output.

#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) out += "[" + std::string(argv[i]) + "]";
  out += "\n";
  char buffer[4096];
  ssize_t got;
  while ((got = read(0, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  return write(1, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}
