// DOS_FAULTS: a text is accepted exactly when it is a comma-separated list of OP:N:ERROR
// (OP one of the nine kinds, N and ERROR positive decimal numbers of at most 9 digits, ERROR at
// most 255, or "kill"), and then the Nth operation of each kind fails with its error and no
// other one does.

#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/fault.h"

namespace {

struct Fault {
  platform::FaultOp op;
  long nth;
  int error;  // or kFaultKill
};

const char* const kNames[] = {"open", "create", "read", "write", "sync",
                              "close", "rename", "link", "delete"};

bool Number(std::string_view text, long* value) {
  if (text.empty() || text.size() > 9) return false;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  *value = std::stol(std::string(text));
  return *value > 0;
}

std::optional<std::vector<Fault>> Model(std::string_view text) {
  std::vector<Fault> faults;
  if (text.empty()) return faults;
  std::vector<std::string_view> items;
  size_t pos = 0;
  for (;;) {
    size_t comma = text.find(',', pos);
    items.push_back(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  for (std::string_view item : items) {
    std::vector<std::string_view> parts;
    size_t p = 0;
    for (;;) {
      size_t colon = item.find(':', p);
      parts.push_back(item.substr(p, colon == std::string_view::npos ? std::string_view::npos : colon - p));
      if (colon == std::string_view::npos) break;
      p = colon + 1;
    }
    if (parts.size() < 3) return std::nullopt;
    // The error is all that follows the second colon.
    std::string_view error = item.substr(parts[0].size() + parts[1].size() + 2);
    Fault fault{};
    bool known = false;
    for (int k = 0; k < 9; ++k) {
      if (parts[0] == kNames[k]) {
        fault.op = static_cast<platform::FaultOp>(k);
        known = true;
      }
    }
    long value = 0;
    if (!known || !Number(parts[1], &fault.nth)) return std::nullopt;
    if (error == "kill") {
      fault.error = platform::kFaultKill;
    } else if (Number(error, &value) && value <= 255) {
      fault.error = static_cast<int>(value);
    } else {
      return std::nullopt;
    }
    faults.push_back(fault);
  }
  return faults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::ClearFaults();
  const auto model = Model(text);
  const bool parsed = platform::ParseFaults(text);
  FUZZ_CHECK(parsed == model.has_value(), "\"%s\" %s, the model %s", fuzz::Shown(text).c_str(),
             parsed ? "accepted" : "refused", model ? "accepts" : "refuses");
  if (!model) {
    // Nothing armed: the first operations of every kind go on.
    for (int k = 0; k < 9; ++k) {
      FUZZ_CHECK(platform::CheckFault(static_cast<platform::FaultOp>(k)) == 0, "armed");
    }
    return 0;
  }
  // Per kind, the operations that fail: the first fault to come due gives its error.
  for (int k = 0; k < 9; ++k) {
    const auto op = static_cast<platform::FaultOp>(k);
    std::map<long, int> due;
    bool kill = false;
    for (const Fault& f : *model) {
      if (f.op != op) continue;
      if (f.error == platform::kFaultKill) kill = true;
      due.emplace(f.nth, f.error);  // the first listed wins a tie
    }
    if (kill) continue;  // a kill ends the process, as it must
    long last = due.empty() ? 3 : due.rbegin()->first + 2;
    if (last > 5000) continue;  // too far to count here
    for (long n = 1; n <= last; ++n) {
      auto it = due.find(n);
      const int want = it == due.end() ? 0 : it->second;
      const int got = platform::CheckFault(op);
      FUZZ_CHECK(got == want, "operation %ld of kind %s: %d, expected %d", n, kNames[k], got, want);
    }
  }
  platform::ClearFaults();
  return 0;
}
