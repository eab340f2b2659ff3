#ifndef TARNODB_REPORT_H_
#define TARNODB_REPORT_H_

#include <string>
#include <string_view>

namespace tarnodb {

// What one command reports: the text for the user, the faults, and whether any fault is one
// to mend.
struct Report {
  std::string out;
  std::string err;
  bool problem = false;

  // A fault in the files, to mend: a line of `err` that sets `problem`.
  void Problem(const std::string& text);
  // A fault of the command line: a line of `err` alone.
  void Usage(const std::string& text);
};

// A host path for a terminal: control bytes as "?".
std::string ShownHostPath(std::string_view path);

}  // namespace tarnodb

#endif  // TARNODB_REPORT_H_
