#ifndef COMMON_ENV_BLOCK_TESTING_H_
#define COMMON_ENV_BLOCK_TESTING_H_

// For tests: an environment block seen as its strings.

#include <string>
#include <vector>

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

}  // namespace common

#endif  // COMMON_ENV_BLOCK_TESTING_H_
