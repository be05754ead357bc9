#include <gtest/gtest.h>
#include <time.h>

#include "platform/sdl/clock.h"

namespace {

uint32_t HostMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

TEST(DesktopClock, RereadingWithinAMillisecondRestsUntilTheNext) {
  platform::sdl::DesktopClock clock;
  uint32_t before = HostMillis();
  uint32_t previous = clock.Read();
  EXPECT_LT(previous - before, 1000u) << "the host's monotonic milliseconds";
  for (int i = 0; i < 20; ++i) {
    uint32_t now = clock.Read();
    // Every reading is a new millisecond: the poll never spins within one.
    EXPECT_NE(now, previous);
    EXPECT_LT(now - previous, 0x80000000u) << "the clock went back";
    previous = now;
  }
  EXPECT_GE(clock.Yields(), 1u);
  uint32_t start = clock.Read();
  clock.Sleep(5);
  EXPECT_GE(clock.Read() - start, 5u);
}

}  // namespace
