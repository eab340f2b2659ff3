#ifndef COMMON_ENV_H_
#define COMMON_ENV_H_

#include <cstddef>

#include "common/env_block.h"

namespace common {

// What a run takes from the process it runs in, behind an interface so that a test can stand
// in for a part of it, as LevelDB's Env. This class is the process's own: a test derives from
// it and overrides what it replaces. The program's main makes one and hands it to the run; it
// must outlive the run.
class Env {
 public:
  virtual ~Env() = default;

  // The program's own environment block (platform::ProgramEnvironment), the one children
  // receive a copy of; the empty handle when the program has none.
  virtual EnvBlock ProgramEnvironment();

  // Memory for what the run holds (copies of environment blocks, the key list), as
  // realloc(3) gives it: a new area when `area` is null; null when there is not enough, and
  // `area` is then left as it was. What it gives is released with std::free, so an override
  // either fails or hands the call on to Env::Reallocate.
  virtual void* Reallocate(void* area, size_t bytes);
};

}  // namespace common

#endif  // COMMON_ENV_H_
