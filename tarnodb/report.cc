/*
 * Collects the faults of a command as lines of text in memory, and makes host paths fit to show.
 */
#include "tarnodb/report.h"

namespace tarnodb {

void Report::Problem(const std::string& text) {
  Usage(text);
  problem = true;
}

void Report::Usage(const std::string& text) { err += "tarnodb: " + text + "\n"; }

std::string ShownHostPath(std::string_view path) {
  std::string shown(path);
  for (char& c : shown) {
    // The cast keeps bytes from 0x80 on, so UTF-8 names stay readable.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace tarnodb
