#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

namespace platform {

struct LocalDateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// The system clock in local time.
LocalDateTime Now();

void DelayMilliseconds(int milliseconds);

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
