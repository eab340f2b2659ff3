#ifndef COMMON_ENV_BLOCK_H_
#define COMMON_ENV_BLOCK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

class Env;

// A handle of an environment block: "NAME=value\0 ... \0" ended by one more zero byte, in a
// memory area of fixed size. Everything after the final zero byte is free and kept zero.
// A handle is a plain value: copies name the same block. The program's own block (storage
// null) belongs to the platform layer; a block made by AllocateEnvironment belongs to whoever
// calls ReleaseEnvironment on one of its handles, and no copy may be used after that.
struct EnvBlock {
  char* location = nullptr;  // null: no block (the empty handle)
  size_t size = 0;
  char* storage = nullptr;  // for an allocated block: the allocation to release

  bool empty() const { return location == nullptr; }
  friend bool operator==(const EnvBlock&, const EnvBlock&) = default;
};

// Free bytes: size - used length - 1 (the used length is the offset of the final zero byte);
// 0 for the empty handle.
size_t EnvironmentFree(const EnvBlock& block);

// A new zero-filled block of `size` bytes, in memory from `env`; the empty handle when there is
// not enough.
EnvBlock AllocateEnvironment(Env& env, size_t size);

// Copies the source's bytes to the start of the target (all of them when the target is at
// least as large, else the target's size - 2) and zero-fills the rest of the target. Does
// nothing when either handle is empty.
void CopyEnvironment(const EnvBlock& source, const EnvBlock& target);

// Releases an allocated block's storage, its bytes overwritten first, and empties the handle;
// does nothing for a handle without storage.
void ReleaseEnvironment(EnvBlock* block);

// The value of the variable (at most 255 characters), or empty when there is none. The name
// is upper-cased and "=" appended; the first string that begins with that text is the
// variable. A variable stored under a lower-case name is therefore never found.
std::string GetEnvironmentString(const EnvBlock& block, std::string_view name);

// Sets the variable; an empty value removes it (and succeeds when it did not exist). The
// changed variable moves to the end of the block. Fails, changing nothing, for the empty
// handle, an empty name, or a new string that does not fit in the block's size.
bool SetEnvironmentString(const EnvBlock& block, std::string_view name, std::string_view value);

}  // namespace common

#endif  // COMMON_ENV_BLOCK_H_
