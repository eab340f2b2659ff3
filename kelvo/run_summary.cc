/*
 * Turns the counts of marked messages into the lines shown when the run is over. Count puts each
 * message into one of four totals, and AddFile has FileSummaryLine format them, keeping only lines
 * that are not empty. Lines returns these with the key ring note last.
 */
#include "kelvo/run_summary.h"

namespace kelvo {
namespace {

// The name part of a DOS path: what the user knows the file by.
std::string_view NamePart(std::string_view path) {
  // The colon covers a path with a drive but no backslash: "C:A.REP" gives "A.REP".
  size_t at = path.find_last_of("\\:");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace

void MarkedCounts::Count(bool encryptMarker, bool signMarker, bool replaced) {
  if (!replaced) {
    ++leftPlain;
  } else if (encryptMarker && signMarker) {
    ++signedAndEncrypted;
  } else if (encryptMarker) {
    ++encrypted;
  } else {
    // Reached with the sign marker alone, as long as callers count marked messages only.
    ++signedOnly;
  }
}

std::string FileSummaryLine(std::string_view path, const MarkedCounts& counts) {
  if (counts.Marked() == 0) return {};
  std::string line = "kelvo: " + std::string(NamePart(path)) + ":";
  const char* separator = " ";
  for (const auto& [count, kind] :
       {std::pair{counts.encrypted, "encrypted"}, std::pair{counts.signedOnly, "signed"},
        std::pair{counts.signedAndEncrypted, "signed and encrypted"},
        std::pair{counts.leftPlain, "left plain"}}) {
    if (count == 0) continue;
    // Totals of 2 encrypted and 1 left plain add " 2 encrypted, 1 left plain"; the separator
    // becomes a comma after the first kind shown.
    line += separator + std::to_string(count) + " " + kind;
    separator = ", ";
  }
  return line;
}

void RunSummary::AddFile(std::string_view path, const MarkedCounts& counts) {
  std::string line = FileSummaryLine(path, counts);
  if (!line.empty()) fileLines_.push_back(std::move(line));
}

void RunSummary::NoteEmptyKeyRing(std::string_view keyRingPath) {
  keyRingEmpty_ = true;
  keyRingPath_ = keyRingPath;
}

std::vector<std::string> RunSummary::Lines() const {
  std::vector<std::string> lines = fileLines_;
  if (keyRingEmpty_ && !lines.empty()) {
    lines.push_back("kelvo: the key ring " + keyRingPath_ +
                    " is empty, so no message could be encrypted or signed");
  }
  return lines;
}

}  // namespace kelvo
