#ifndef TARNODB_TREE_TESTING_H_
#define TARNODB_TREE_TESTING_H_

// For tests: a Tarno tree on drive C: (a temporary directory), Tarno in C:\TARNO, the mail of
// a host in C:\TARNO\MAIL, and the bytes of its files.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/test_support.h"

namespace tarnodb {

class TarnoTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    std::filesystem::create_directories(dir_.Path("TARNO/MAIL"));
    setenv("DOS_DRIVES", ("C=" + dir_.path()).c_str(), 1);
  }
  void TearDown() override { unsetenv("DOS_DRIVES"); }

  // The bytes of the file at `name` (below the drive), empty when it cannot be read.
  std::string Bytes(const std::string& name) {
    return testsupport::ReadFile(dir_.Path(name)).value_or("");
  }
  void Put(const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir_.Path(name), bytes);
  }

  testsupport::TempDir dir_;
};

}  // namespace tarnodb

#endif  // TARNODB_TREE_TESTING_H_
