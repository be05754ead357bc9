// The live clock against a host clock of our own: the game's frame loop as it polls, frames that
// run long, other polling, a rest that wakes late, and the 32-bit wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/frame_loop.h"
#include "platform/live/clock/frame_clock.h"

namespace {

using platform::live::FrameClock;

constexpr int64_t kMilli = 1000000;

// A host clock that moves a little with each reading, and rests that wake `lateBy` past their
// moment.
struct HostClock {
  int64_t now = 0;
  int64_t perReading = 2000;  // 2 µs
  int64_t lateBy = 0;
  std::vector<int64_t> restsUntil;
  FrameClock clock{[this] { return now += perReading; },
                   [this](int64_t until) {
                     restsUntil.push_back(until);
                     if (until > now) now = until + lateBy;
                   }};
};

// The frame loop's wait and mark, a frame's work taking `workMs`, then its present.
uint32_t RunFrame(HostClock* host, uint32_t mark, int64_t workMs, bool started) {
  if (started) {
    while (static_cast<uint32_t>(host->clock.Read() - mark) <= FramePeriodMilliseconds) {
    }
  }
  const uint32_t start = host->clock.Read();
  host->now += workMs * kMilli;
  host->clock.CopyEnded();
  return start;
}

TEST(FrameClock, KnowsTheFrameLoopsPeriod) {
  EXPECT_EQ(platform::live::kLoopPeriodMilliseconds, FramePeriodMilliseconds);
}

TEST(FrameClock, TheFrameLoopRestsOnceAFrameAndStartsFrames31MillisecondsApart) {
  struct Case {
    const char* what;
    int64_t startNanos;
    int64_t lateBy;
    int64_t workMs;       // each frame's work, from its start mark to its present
    uint64_t frameRests;  // rests over the 20 frames
  };
  const Case cases[] = {
      {"on time", 5 * kMilli + 123456, 0, 3, 20},
      {"rests waking 0.6 ms late", 77 * kMilli + 999000, 600000, 3, 20},
      {"across the 32-bit wrap", (int64_t{1} << 32) * kMilli - 200 * kMilli + 400000, 0, 3, 20},
      // The present comes in the millisecond before the next frame may begin: one rest of a
      // millisecond, not the other polling's rests.
      {"work ending 1 ms before the next frame may begin", 9 * kMilli + 250000, 0, 30, 20},
      {"work ending as the next frame may begin", 9 * kMilli + 250000, 0, 31, 0},
  };
  for (const Case& c : cases) {
    HostClock host;
    host.now = c.startNanos;
    host.lateBy = c.lateBy;
    uint32_t mark = RunFrame(&host, 0, c.workMs, false);
    for (int frame = 1; frame <= 20; ++frame) {
      const uint32_t start = RunFrame(&host, mark, c.workMs, true);
      EXPECT_EQ(static_cast<uint32_t>(start - mark), FramePeriodMilliseconds + 1) << c.what << ", frame " << frame;
      mark = start;
    }
    EXPECT_EQ(host.clock.FrameRests(), c.frameRests) << c.what;
    EXPECT_EQ(host.clock.MillisecondRests(), 0u) << c.what;
    for (int64_t until : host.restsUntil) {
      EXPECT_EQ(until % kMilli, 0) << c.what << ": a rest ends where a millisecond begins";
    }
  }
}

TEST(FrameClock, AFrameThatRanLongStartsTheNextAtOnce) {
  HostClock host;
  host.now = 40 * kMilli;
  uint32_t mark = RunFrame(&host, 0, 3, false);
  const uint32_t slow = RunFrame(&host, mark, 45, true);  // this frame's work overruns its period
  const uint32_t next = RunFrame(&host, slow, 3, true);
  EXPECT_EQ(static_cast<uint32_t>(next - slow), 45u) << "no rest after the long frame";
  EXPECT_EQ(host.clock.FrameRests(), 1u);
}

TEST(FrameClock, OtherPollingReadsEachMillisecondTwiceAtMost) {
  HostClock host;
  host.now = 3 * kMilli;
  uint32_t previous = host.clock.Read();
  int repeats = 0;
  for (int i = 0; i < 200; ++i) {
    const uint32_t now = host.clock.Read();
    repeats = now == previous ? repeats + 1 : 0;
    EXPECT_LE(repeats, 1) << "reading " << i;
    EXPECT_LE(now - previous, 1u) << "reading " << i << " skipped a millisecond";
    previous = now;
  }
  EXPECT_GE(host.clock.MillisecondRests(), 60u);
  EXPECT_EQ(host.clock.FrameRests(), 0u) << "nothing was presented";
}

}  // namespace
