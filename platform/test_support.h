#ifndef PLATFORM_TEST_SUPPORT_H_
#define PLATFORM_TEST_SUPPORT_H_

// Helpers for the tests of this layer: the generic ones of tests/test_support.h under the
// names these tests use, and the faults of the layer cleared at a test's end.

#include "platform/fault.h"
#include "tests/test_support.h"

namespace platform::testing_support {

using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::ScopedCwd;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Clears armed faults when a test ends, however it ends.
struct FaultsCleared {
  ~FaultsCleared() { ClearFaults(); }
};

}  // namespace platform::testing_support

#endif  // PLATFORM_TEST_SUPPORT_H_
