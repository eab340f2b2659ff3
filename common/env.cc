/*
 * Supplies a run's environment block from the platform layer, with null storage so that it is not
 * freed, and its memory from realloc.
 */
#include "common/env.h"

#include <cstdlib>

#include "platform/environment.h"

namespace common {

EnvBlock Env::ProgramEnvironment() {
  platform::EnvironmentArea area = platform::ProgramEnvironment();
  if (area.data == nullptr || area.size == 0) return {};
  return EnvBlock{area.data, area.size, nullptr};
}

void* Env::Reallocate(void* area, size_t bytes) { return std::realloc(area, bytes); }

}  // namespace common
