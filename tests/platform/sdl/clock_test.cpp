// The desktop's clock on the host's own: a plain sleep lands on its moment, the rest between frames
// wakes early for a request from another thread, and polled without presents the live clock on
// this host still reads each millisecond twice at most.
#include <gtest/gtest.h>

#include <thread>

#include "platform/live/clock/frame_clock.h"
#include "platform/sdl/event_wait.h"

namespace {

using platform::sdl::MonotonicNanos;

constexpr int64_t kMilli = 1000000;

TEST(DesktopClock, SleepUntilLandsAtOrAfterItsMoment) {
  const int64_t until = MonotonicNanos() + 3 * kMilli;
  platform::sdl::SleepUntil(until);
  EXPECT_GE(MonotonicNanos(), until);
}

TEST(DesktopClock, PollingRestsUntilTheNextMillisecond) {
  platform::live::FrameClock clock(MonotonicNanos, platform::sdl::SleepUntil);
  uint32_t previous = clock.Read();
  int repeats = 0;
  // At least 60 readings, and on until one has rested (a busy machine may spread them out).
  for (int i = 0; i < 60 || (clock.MillisecondRests() == 0 && i < 1000000); ++i) {
    uint32_t now = clock.Read();
    EXPECT_LT(now - previous, 0x80000000u) << "the clock went back";
    repeats = now == previous ? repeats + 1 : 0;
    EXPECT_LE(repeats, 1) << "reading " << i;
    previous = now;
  }
  EXPECT_GE(clock.MillisecondRests(), 1u);
}

TEST(EventWait, ARestEndsAtItsMomentOrEarlyForAWake) {
  platform::sdl::EventWait wait;
  const int64_t start = MonotonicNanos();
  EXPECT_FALSE(wait.WaitUntil(start + 5 * kMilli)) << "nothing woke it";
  EXPECT_GE(MonotonicNanos(), start + 5 * kMilli);

  // A wake from another thread ends a long rest early; one that came before the rest began is not
  // lost either.
  std::thread waker([&wait] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wait.Wake();
  });
  const int64_t before = MonotonicNanos();
  EXPECT_TRUE(wait.WaitUntil(before + 60000 * kMilli));
  waker.join();
  EXPECT_LT(MonotonicNanos() - before, 30000 * kMilli);
  wait.Wake();
  EXPECT_TRUE(wait.WaitUntil(MonotonicNanos() + 60000 * kMilli));
  EXPECT_EQ(wait.EarlyWakes(), 2u);
}

}  // namespace
