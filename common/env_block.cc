/*
 * Reads and edits an environment block in place, within its fixed size. Lookups and changes first
 * find the used length by walking the strings, then search for an upper-cased "NAME=" key. A
 * change removes the old string, closes the gap and appends the new one, then zeroes the rest,
 * which keeps the rule that all bytes after the strings are zero. Allocated blocks carry their
 * storage pointer, and only those are wiped and freed.
 */
#include "common/env_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/text_limits.h"
#include "common/upper_case.h"

namespace common {
namespace {

// Setting keeps a trailing "=", so "X=" stays "X="; reading appends another, so "PATH=" becomes
// "PATH==".
std::string VariableKey(std::string_view name, bool keepTrailingEquals) {
  std::string key;
  key.reserve(name.size() + 1);
  for (char c : name) key.push_back(static_cast<char>(UpperCase(static_cast<uint8_t>(c))));
  if (!keepTrailingEquals || key.empty() || key.back() != '=') key.push_back('=');
  return key;
}

// The offset of the final zero byte. A block whose strings run to its end (which no operation
// here makes) counts as full.
size_t UsedLength(const EnvBlock& block) {
  size_t offset = 0;
  while (offset < block.size && block.location[offset] != '\0') {
    const void* end = std::memchr(block.location + offset, '\0', block.size - offset);
    if (end == nullptr) return block.size - 1;
    offset = static_cast<size_t>(static_cast<const char*>(end) - block.location) + 1;
  }
  // The offset equals the size when the last string's zero byte is also the block's last byte;
  // that counts as full too.
  return offset < block.size ? offset : block.size - 1;
}

struct Found {
  size_t offset = 0;
  size_t length = 0;  // without its zero byte
  bool found = false;
};

Found FindVariable(const EnvBlock& block, std::string_view key, size_t used) {
  size_t offset = 0;
  while (offset < used) {
    std::string_view entry(block.location + offset,
                           strnlen(block.location + offset, used - offset));
    // The key ends in "=", so PATH= does not match PATHEXT=. The first match wins.
    if (entry.substr(0, key.size()) == key) return {offset, entry.size(), true};
    offset += entry.size() + 1;
  }
  return {};
}

}  // namespace

size_t EnvironmentFree(const EnvBlock& block) {
  if (block.empty() || block.size == 0) return 0;
  return block.size - UsedLength(block) - 1;
}

EnvBlock AllocateEnvironment(Env& env, size_t size) {
  if (size == 0) return {};
  char* storage = static_cast<char*>(env.Reallocate(nullptr, size));
  if (storage == nullptr) return {};
  std::memset(storage, 0, size);
  return EnvBlock{storage, size, storage};
}

void CopyEnvironment(const EnvBlock& source, const EnvBlock& target) {
  if (source.empty() || target.empty()) return;
  size_t count = source.size;
  // Leaves two zero bytes, one to end a string cut short and one to end the block. A target under
  // 2 bytes takes nothing, as the subtraction would wrap.
  if (target.size < source.size) count = target.size >= 2 ? target.size - 2 : 0;
  std::memmove(target.location, source.location, count);
  std::memset(target.location + count, 0, target.size - count);
}

void ReleaseEnvironment(EnvBlock* block) {
  if (block->storage == nullptr) return;
  // A copy of the environment may hold the pass phrase.
  explicit_bzero(block->storage, block->size);
  std::free(block->storage);
  *block = EnvBlock{};
}

std::string GetEnvironmentString(const EnvBlock& block, std::string_view name) {
  if (block.empty() || block.size == 0) return {};
  std::string key = VariableKey(name, false);
  Found variable = FindVariable(block, key, UsedLength(block));
  if (!variable.found) return {};
  return CutText(std::string_view(block.location + variable.offset + key.size(),
                                  variable.length - key.size()));
}

bool SetEnvironmentString(const EnvBlock& block, std::string_view name, std::string_view value) {
  if (block.empty() || block.size == 0 || name.empty()) return false;
  std::string key = VariableKey(name, true);
  size_t used = UsedLength(block);
  Found old = FindVariable(block, key, used);
  size_t oldBytes = old.found ? old.length + 1 : 0;
  if (!value.empty()) {
    // The old string's bytes count as free, and the test comes before any write so that a failure
    // changes nothing. Adding "B=22" after "A=1" gives 4 + 5 = 9, which with the final zero needs
    // a block of 10.
    size_t newUsed = used - oldBytes + key.size() + value.size() + 1;
    if (newUsed + 1 > block.size) return false;
  }
  if (old.found) {
    // Source and destination may overlap, hence memmove.
    std::memmove(block.location + old.offset, block.location + old.offset + oldBytes,
                 used - old.offset - oldBytes);
    used -= oldBytes;
  }
  if (!value.empty()) {
    std::memcpy(block.location + used, key.data(), key.size());
    used += key.size();
    std::memcpy(block.location + used, value.data(), value.size());
    used += value.size();
    block.location[used++] = '\0';
  }
  // Writes the final zero and also clears what the shift left behind, such as the tail of a
  // removed pass phrase.
  std::memset(block.location + used, 0, block.size - used);
  return true;
}

}  // namespace common
