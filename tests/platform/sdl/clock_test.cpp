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
  // At least 60 readings, and on until one has rested (a busy machine may spread them out).
  for (int i = 0; i < 60 || (clock.Yields() == 0 && i < 1000000); ++i) {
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
  // Whether the mark still falls in the millisecond the rest woke into is up to the scheduler,
  // so the test rests until it has seen that happen, a generous number of times at most.
  platform::sdl::DesktopClock clock;
  int seen = 0;
  for (int attempt = 0; attempt < 1000 && seen == 0; ++attempt) {
    uint64_t before = clock.Yields();
    uint32_t afterRest = clock.Read();
    for (int i = 0; i < 1000000 && clock.Yields() == before; ++i) {
      afterRest = clock.Read();  // polled until a reading rests into a new millisecond
    }
    ASSERT_GT(clock.Yields(), before) << "the clock never rested";
    uint64_t yields = clock.Yields();
    uint32_t mark = clock.Read();
    if (mark == afterRest) {
      EXPECT_EQ(clock.Yields(), yields) << "the second reading of a millisecond slept";
      ++seen;
    }
  }
  EXPECT_EQ(seen, 1) << "no reading ever followed a rest within its millisecond";
}

TEST(DesktopClock, SleepWaitsAtLeastAsLongAsAsked) {
  platform::sdl::DesktopClock clock;
  uint32_t start = clock.Read();
  clock.Sleep(5);
  EXPECT_GE(clock.Read() - start, 5u);
}

}  // namespace
