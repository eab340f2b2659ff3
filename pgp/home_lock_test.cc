/*
 * Exercises the lock with two threads standing in for two runs: the second waits while the first
 * holds the lock, calls back when its patience ends, and gets the lock once the first is dropped;
 * a missing home directory is the failure case.
 */
#include "pgp/home_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::TempDir;

TEST(HomeLockTest, RunsTakeTurnsAndAWaitingOneSaysSo) {
  TempDir home;
  std::unique_ptr<HomeLock> first;
  int waits = 0;
  ASSERT_TRUE(HomeLock::Acquire(
                  home.path(), 100, [&] { ++waits; }, &first)
                  .ok());
  struct stat info;
  ASSERT_EQ(stat((home / kLockFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second holder, as another process would be: flock locks belong to the open file.
  std::atomic<bool> acquired = false;
  std::atomic<int> told = 0;
  std::thread second([&] {
    std::unique_ptr<HomeLock> lock;
    if (HomeLock::Acquire(
            home.path(), 100, [&] { ++told; }, &lock)
            .ok())
      acquired = true;
  });
  // Leaves the second caller time to use up its 100 ms of patience and go on to the blocking wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(acquired);
  EXPECT_EQ(told, 1) << "said once, after its patience ran out";
  first.reset();
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(waits, 0) << "a free lock is taken at once";
}

TEST(HomeLockTest, AHomeWithoutRoomForTheLockFileIsAFailure) {
  TempDir dir;
  std::unique_ptr<HomeLock> lock;
  // O_CREAT makes the file but not its directory, so open fails before the null callback could
  // matter.
  const Status status = HomeLock::Acquire(dir / "missing", 100, nullptr, &lock);
  EXPECT_EQ(status.message(), "cannot open the lock file " + (dir / "missing/PGP.LCK") +
                                  ": No such file or directory");
}

}  // namespace
}  // namespace pgp
