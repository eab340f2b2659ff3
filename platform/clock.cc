/*
 * Gives the system clock as local date and time fields, and sleeps for a given time though signals
 * interrupt.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

LocalDateTime Now() {
  time_t now = time(nullptr);
  struct tm local;
  LocalDateTime result;
  if (localtime_r(&now, &local) == nullptr) return result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  // A leap second, 60, is given as 59.
  result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return result;
}

void DelayMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec remaining;
  remaining.tv_sec = milliseconds / 1000;
  remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted sleep goes on with the rest that nanosleep stored.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
