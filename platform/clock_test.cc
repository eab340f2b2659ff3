/*
 * Checks the delay against the steady clock while a timer keeps interrupting it, and the local
 * time against UTC shifted by a fixed zone.
 */
#include "platform/clock.h"

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "gtest/gtest.h"
#include "platform/test_support.h"

namespace platform {
namespace {

TEST(Clock, DelayLastsItsTimeThoughSignalsInterruptIt) {
  struct sigaction action, old;
  std::memset(&action, 0, sizeof action);
  // The handler is empty but needed: by default SIGALRM would end the process.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  // A signal every 5 ms, each of which cuts a sleep short.
  struct itimerval timer = {{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  auto before = std::chrono::steady_clock::now();
  DelayMilliseconds(60);
  auto elapsed = std::chrono::steady_clock::now() - before;

  // The timer stops before the old action returns, so that no later alarm meets that action.
  struct itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(elapsed, std::chrono::milliseconds(60));
}

TEST(Clock, NowIsLocalTime) {
  time_t before, after;
  LocalDateTime now;
  {
    // Five hours east of Greenwich, with no summer time.
    testing_support::ScopedEnv tz("TZ", "XYZ-5");
    // localtime_r need not read TZ again by itself.
    tzset();
    before = time(nullptr);
    now = Now();
    after = time(nullptr);
  }
  // The scope has ended and TZ has its old value, which is read again for later tests.
  tzset();
  bool matched = false;
  // The second may change during the reads, so matching either end is enough.
  for (time_t when : {before, after}) {
    time_t shifted = when + 5 * 3600;
    struct tm expected;
    gmtime_r(&shifted, &expected);
    matched = matched || (now.year == expected.tm_year + 1900 && now.month == expected.tm_mon + 1 &&
                          now.day == expected.tm_mday && now.hour == expected.tm_hour &&
                          now.minute == expected.tm_min && now.second == expected.tm_sec);
  }
  EXPECT_TRUE(matched) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":"
                       << now.minute << ":" << now.second;
}

}  // namespace
}  // namespace platform
