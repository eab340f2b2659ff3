#include "platform/fault.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal.h"

namespace platform {
namespace {

struct ArmedFault {
  FaultOp op;
  int remaining;  // operations of kind `op` still to go; the one that brings it to 0 fails
  int dosError;   // or kFaultKill
};

// Process-wide: DOS_FAULTS arms the faults for the whole process, and every file operation of
// the layer, wherever it is called from, checks them. Constant-initialised, so that the check
// every read and write makes costs next to nothing.
std::vector<ArmedFault> armedFaults;

std::vector<ArmedFault>& Armed() { return armedFaults; }

struct OpName {
  const char* name;
  FaultOp op;
};

constexpr OpName kOpNames[] = {
    {"open", FaultOp::kOpen},     {"create", FaultOp::kCreate}, {"read", FaultOp::kRead},
    {"write", FaultOp::kWrite},   {"sync", FaultOp::kSync},     {"close", FaultOp::kClose},
    {"rename", FaultOp::kRename}, {"link", FaultOp::kLink},     {"delete", FaultOp::kDelete},
};

// A positive decimal number that fits an int, nothing else.
bool ParsePositive(std::string_view text, int* value) {
  if (text.empty() || text.size() > 9) return false;
  int result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result <= 0) return false;
  *value = result;
  return true;
}

bool ParseOne(std::string_view item, ArmedFault* fault) {
  size_t first = item.find(':');
  if (first == std::string_view::npos) return false;
  size_t second = item.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view name = item.substr(0, first);
  std::string_view nth = item.substr(first + 1, second - first - 1);
  std::string_view error = item.substr(second + 1);

  bool known = false;
  for (const OpName& entry : kOpNames) {
    if (name == entry.name) {
      fault->op = entry.op;
      known = true;
    }
  }
  if (!known || !ParsePositive(nth, &fault->remaining)) return false;
  if (error == "kill") {
    fault->dosError = kFaultKill;
    return true;
  }
  return ParsePositive(error, &fault->dosError) && fault->dosError <= 255;
}

}  // namespace

void InjectFault(FaultOp op, int nth, int dosError) {
  if (nth <= 0) return;
  Armed().push_back({op, nth, dosError});
  internal::faultsArmed = true;
}

void ClearFaults() {
  Armed().clear();
  internal::faultsArmed = false;
}

bool ParseFaults(std::string_view text) {
  std::vector<ArmedFault> parsed;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    ArmedFault fault;
    if (!ParseOne(item, &fault)) return false;
    parsed.push_back(fault);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;  // a trailing comma
  }
  for (const ArmedFault& fault : parsed) Armed().push_back(fault);
  if (!Armed().empty()) internal::faultsArmed = true;
  return true;
}

int CheckFault(FaultOp op) {
  std::vector<ArmedFault>& armed = Armed();
  if (armed.empty()) return 0;
  int result = 0;
  for (size_t i = 0; i < armed.size();) {
    if (armed[i].op != op) {
      ++i;
      continue;
    }
    if (--armed[i].remaining > 0) {
      ++i;
      continue;
    }
    int error = armed[i].dosError;
    armed.erase(armed.begin() + static_cast<std::ptrdiff_t>(i));
    if (error == kFaultKill) raise(SIGKILL);
    if (result == 0) result = error;
  }
  if (armed.empty()) internal::faultsArmed = false;
  return result;
}

}  // namespace platform
