#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

// What the benchmarks of the key list and the pick share: the 100 keys a pick is timed with, a
// console that plays them and shows nothing, and the peak memory of this process.

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "textui/console.h"

namespace bench {

constexpr int Ctrl(char letter) { return letter - 'A' + 1; }

// 100 keys: movement of every kind, and searches that find, extend, fail and start anew.
inline std::vector<int> TypedKeys() {
  std::vector<int> keys;
  auto add = [&keys](int key, int times) { keys.insert(keys.end(), times, key); };
  auto type = [&keys](const char* text) {
    for (const char* c = text; *c != '\0'; ++c) keys.push_back(static_cast<unsigned char>(*c));
  };
  add(textui::kKeyDown, 10);
  add(textui::kKeyPgDn, 5);
  type("lars ");
  add(textui::kKeyUp, 5);
  add(textui::kKeyEnd, 1);
  add(textui::kKeyHome, 1);
  type("petra we");
  keys.insert(keys.end(), {Ctrl('Q'), Ctrl('C')});
  add(textui::kKeyPgUp, 5);
  type("zzzz");  // no entry begins with z: each a full scan
  type("bj\x94rn s");
  add(Ctrl('X'), 10);
  add(Ctrl('R'), 3);
  type("\x82mile ib");
  add(textui::kKeyDown, 5);
  type("karin weiss <u");
  add(Ctrl('E'), 4);
  type("qqq");  // nor with q
  if (keys.size() != 100) std::abort();
  return keys;
}

// A console that plays keys and shows nothing, with no delays: the pick's own work alone.
class QuietConsole : public textui::Console {
 public:
  explicit QuietConsole(std::vector<int> keys) : Console(80, 25), keys_(std::move(keys)) {}
  void Refresh() override {}
  int WaitKey() override { return next_ < keys_.size() ? keys_[next_++] : textui::kKeyEsc; }
  void Beep(int, int) override {}

 private:
  std::vector<int> keys_;
  size_t next_ = 0;
};

// A field of /proc/self/status in kB ("VmHWM" is the peak resident memory), or -1.
inline long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_
