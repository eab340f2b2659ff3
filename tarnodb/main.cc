#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "tarnodb/tarnodb.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = tarnodb::Run(args, &out, &err);
  // A report that cannot be written leaves the exit status to tell the outcome.
  (void)platform::WriteAll(1, out.data(), out.size());
  (void)platform::WriteAll(2, err.data(), err.size());
  return status;
}
