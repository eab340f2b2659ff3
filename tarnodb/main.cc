#include <unistd.h>

#include <string>
#include <vector>

#include "tarnodb/tarnodb.h"

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = tarnodb::Run(args, &out, &err);
  WriteAll(1, out);
  WriteAll(2, err);
  return status;
}
