#ifndef PLATFORM_ENVIRONMENT_H_
#define PLATFORM_ENVIRONMENT_H_

#include <cstddef>

namespace platform {

// The program's own environment block, built by InitPlatform from the host environment in its
// order as "NAME=value\0 ... \0\0". Its size is fixed: the used length, plus one, plus a free
// room of 512 bytes (DOS_ENVFREE=N sets the room to N), at most 65,535 bytes in all. Child
// programs receive exactly the variables it holds when they start.
struct EnvironmentArea {
  char* data = nullptr;  // null: the program has no block of its own
  size_t size = 0;
};

EnvironmentArea ProgramEnvironment();

// Builds the block; called once by InitPlatform.
void BuildProgramEnvironment();

}  // namespace platform

#endif  // PLATFORM_ENVIRONMENT_H_
