#include "platform/environment.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

constexpr size_t kDefaultFreeRoom = 512;
constexpr size_t kMaxBlockSize = 65535;

// The block holds the user's PGPPASS, if any, and the program's pass phrase once the program
// puts it there: its bytes are wiped before its storage goes.
struct ProgramBlock {
  std::vector<char> bytes;
  ~ProgramBlock() { Wipe(); }
  void Wipe() {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
  }
};

// The process's one block, as DOS gives each program one.
ProgramBlock& Block() {
  static ProgramBlock block;
  return block;
}

// Whether a variable of `length` characters still fits after `used` bytes of strings: one that
// would not fit the largest block is left out rather than cut.
bool Fits(size_t used, size_t length) { return used + length + 2 <= kMaxBlockSize; }

size_t FreeRoom() {
  const char* room = std::getenv("DOS_ENVFREE");
  if (room == nullptr || *room == '\0') return kDefaultFreeRoom;
  char* end = nullptr;
  unsigned long value = std::strtoul(room, &end, 10);
  if (*end != '\0') return kDefaultFreeRoom;
  return value;
}

}  // namespace

// Called once by InitPlatform.
void BuildProgramEnvironment() {
  // Sized first, so that the strings are never copied to a larger buffer and left behind in
  // freed memory.
  size_t used = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    size_t length = std::strlen(*entry);
    if (Fits(used, length)) used += length + 1;
  }
  size_t size = used + 1 + FreeRoom();
  if (size > kMaxBlockSize) size = kMaxBlockSize;
  std::vector<char> bytes(size, '\0');
  size_t at = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    size_t length = std::strlen(*entry);
    if (!Fits(at, length)) continue;
    std::memcpy(bytes.data() + at, *entry, length + 1);
    at += length + 1;
  }
  ProgramBlock& block = Block();
  block.Wipe();
  block.bytes = std::move(bytes);
}

EnvironmentArea ProgramEnvironment() {
  std::vector<char>& block = Block().bytes;
  if (block.empty()) return {};
  return {block.data(), block.size()};
}

}  // namespace platform
