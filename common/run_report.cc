#include "common/run_report.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "version.h"

namespace common {

void WriteRunReport(Run& run) {
  std::vector<std::string>& lines = run.reportLines();
  if (lines.empty()) return;
  // Written while the console holds the terminal, the lines would be drawn over by it.
  run.CloseConsole();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  lines.clear();
  // One write, so that the report stays whole among other output to the same log.
  (void)platform::WriteAll(2, text.data(), text.size());
}

void ShowVersion(Run& run) {
  const char* program = run.program() == Program::kKelvo ? "kelvo" : "dravo";
  const std::string line = std::string(program) + " " + kVersion + "\n";
  (void)platform::WriteAll(1, line.data(), line.size());
  std::exit(0);
}

}  // namespace common
