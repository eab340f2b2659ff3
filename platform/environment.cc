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

std::vector<char>& Block() {
  static std::vector<char> block;
  return block;
}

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
  std::vector<char> used;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    size_t length = std::strlen(*entry);
    // A variable that would not fit the largest block is left out rather than cut.
    if (used.size() + length + 2 > kMaxBlockSize) continue;
    used.insert(used.end(), *entry, *entry + length + 1);
  }
  size_t size = used.size() + 1 + FreeRoom();
  if (size > kMaxBlockSize) size = kMaxBlockSize;
  used.resize(size, '\0');
  Block() = std::move(used);
}

EnvironmentArea ProgramEnvironment() {
  std::vector<char>& block = Block();
  if (block.empty()) return {};
  return {block.data(), block.size()};
}

}  // namespace platform
