#include "common/run_report.h"

#include <string>
#include <vector>

#include "platform/binary_file.h"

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

}  // namespace common
