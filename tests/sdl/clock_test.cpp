#include <gtest/gtest.h>
#include <time.h>

#include "platform/sdl/clock.h"

namespace {

uint32_t HostMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

TEST(DesktopClock, PollingRestsUntilTheNextMillisecond) {
  platform::sdl::DesktopClock clock;
  uint32_t before = HostMillis();
  uint32_t previous = clock.Read();
  EXPECT_LT(previous - before, 1000u) << "the host's monotonic milliseconds";
  int repeats = 0;
  for (int i = 0; i < 60; ++i) {
    uint32_t now = clock.Read();
    EXPECT_LT(now - previous, 0x80000000u) << "the clock went back";
    repeats = now == previous ? repeats + 1 : 0;
    // At most two readings of one millisecond: the third waits for the next.
    EXPECT_LE(repeats, 1) << "reading " << i;
    previous = now;
  }
  EXPECT_GE(clock.Yields(), 1u);
}

TEST(DesktopClock, TheReadingAfterAWaitIsFree) {
  // The frame loop's last poll and its start mark read the same millisecond: no sleep between.
  platform::sdl::DesktopClock clock;
  clock.Read();
  clock.Read();
  uint32_t afterRest = clock.Read();  // rested into a new millisecond
  uint64_t yields = clock.Yields();
  uint32_t mark = clock.Read();
  EXPECT_GE(yields, 1u);
  if (mark == afterRest) {
    EXPECT_EQ(clock.Yields(), yields) << "the second reading of a millisecond slept";
  }
}

TEST(DesktopClock, SleepWaitsAtLeastAsLongAsAsked) {
  platform::sdl::DesktopClock clock;
  uint32_t start = clock.Read();
  clock.Sleep(5);
  EXPECT_GE(clock.Read() - start, 5u);
}

}  // namespace
