/*
 * Keeps time on CLOCK_MONOTONIC in nanoseconds and hands it out as whole milliseconds cut to 32
 * bits. Read remembers its last value and how often it came up; nothing locks that state, and
 * Sleep leaves it alone.
 */
#include "platform/sdl/clock.h"

#include <time.h>

#include <cerrno>

namespace platform::sdl {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;

int64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t nanos) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(nanos / 1000000000);
  until.tv_nsec = static_cast<long>(nanos % 1000000000);
  // The deadline is absolute, so after a signal the same wait simply resumes, with no time added.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

uint32_t DesktopClock::Read() {
  int64_t now = NowNanos();
  auto millis = static_cast<uint32_t>(static_cast<uint64_t>(now / kNanosPerMilli));
  if (haveLast_ && millis == last_ && readsInLast_ >= 2) {
    // Polled yet again within the millisecond: rest until the next one begins.
    ++yields_;
    // A reading of 5,300,000 ns gives 6,000,000.
    int64_t next = (now / kNanosPerMilli + 1) * kNanosPerMilli;
    SleepUntil(next);
    now = NowNanos();
    millis = static_cast<uint32_t>(static_cast<uint64_t>(now / kNanosPerMilli));
  }
  readsInLast_ = haveLast_ && millis == last_ ? readsInLast_ + 1 : 1;
  haveLast_ = true;
  last_ = millis;
  return millis;
}

void DesktopClock::Sleep(uint32_t milliseconds) {
  SleepUntil(NowNanos() + static_cast<int64_t>(milliseconds) * kNanosPerMilli);
}

}  // namespace platform::sdl
