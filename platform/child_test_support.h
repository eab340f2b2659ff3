#ifndef PLATFORM_CHILD_TEST_SUPPORT_H_
#define PLATFORM_CHILD_TEST_SUPPORT_H_

// The fixture of the tests that run children through RunChild: the fake PGP installed in a
// temporary directory, a run from a list of variables, and a screen that records the child's
// terminal.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/test_support.h"
#include "tests/fake_pgp.h"

namespace platform::testing_support {

using Strings = std::vector<std::string>;

// An environment block ("NAME=value\0...\0\0") holding `strings`.
inline std::string Block(const Strings& strings) {
  std::string block;
  for (const std::string& s : strings) block += s + '\0';
  block += '\0';
  return block;
}

struct ChildRun {
  int result = -1;
  int status = -1;
};

// `terminal` (null: none) is where the child's screen goes.
inline ChildRun StartChild(const std::string& line, bool interpreter, const Strings& env = {},
                           ChildTerminal* terminal = nullptr) {
  std::string block = Block(env);
  ChildRun run;
  run.result = RunChild(line, interpreter, block.data(), block.size(), terminal, &run.status);
  return run;
}

class RunChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(fakepgp::Install(dir_.path(), "pgp"));
    pgp_ = dir_ / "pgp";
  }

  std::vector<fakepgp::Run> Log() { return fakepgp::ReadLog(dir_.path()); }

  TempDir dir_;
  std::string pgp_;
  FaultsCleared faults_;
};

// Stands where the toolkit's screen would: records the calls and what the child wrote.
class RecordingTerminal : public ChildTerminal {
 public:
  explicit RecordingTerminal(ChildTerminalMode mode) : mode_(mode) {}

  ChildTerminalMode Begin(int* rows, int* columns) override {
    calls += "B";
    *rows = 25;
    *columns = 80;
    return mode_;
  }
  void Output(const char* bytes, size_t size) override { output.append(bytes, size); }
  void Resized(int, int) override { calls += "S"; }
  void End() override { calls += "E"; }

  std::string calls, output;

 private:
  ChildTerminalMode mode_;
};

}  // namespace platform::testing_support

#endif  // PLATFORM_CHILD_TEST_SUPPORT_H_
