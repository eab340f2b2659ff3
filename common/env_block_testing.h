#ifndef COMMON_ENV_BLOCK_TESTING_H_
#define COMMON_ENV_BLOCK_TESTING_H_

// For tests: an environment block seen as its strings, and an Env that stands in for the
// program's block and for memory running out.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/env_block.h"

namespace common {

using EnvStrings = std::vector<std::string>;

// The strings of the block, in block order, up to the empty string that ends them.
inline EnvStrings StringsOf(const EnvBlock& block) {
  EnvStrings strings;
  size_t at = 0;
  while (at < block.size && block.location[at] != '\0') {
    strings.emplace_back(block.location + at);
    at += strings.back().size() + 1;
  }
  return strings;
}

// The bytes the strings take with their zero bytes, without the final zero byte.
inline size_t BytesOf(const EnvStrings& strings) {
  size_t used = 0;
  for (const std::string& s : strings) used += s.size() + 1;
  return used;
}

// The process's Env but for what a test sets: the program's own block, and allocations that
// fail.
class TestEnv : public Env {
 public:
  // The program's own block while set (it must outlive its use); unset, the process's.
  std::optional<EnvBlock> block;
  // Every allocation fails while set.
  bool failAll = false;
  // The `failNth`-th allocation from now on (1-based) fails, once; 0: none.
  int failNth = 0;

  EnvBlock ProgramEnvironment() override { return block ? *block : Env::ProgramEnvironment(); }
  void* Reallocate(void* area, size_t bytes) override {
    if (failAll || (failNth > 0 && --failNth == 0)) return nullptr;
    return Env::Reallocate(area, bytes);
  }
};

}  // namespace common

#endif  // COMMON_ENV_BLOCK_TESTING_H_
