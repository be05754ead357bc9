// The live clock against a host clock of our own: the game's frame loop as it polls, on the 31 ms
// grid whatever the host does (rests that wake late, frames that run long, a coarse host clock, a
// stall, rests the device takes past frames on purpose), the frame each key goes to, other polling,
// and the 32-bit wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/frame_loop.h"
#include "platform/live/clock/frame_clock.h"

namespace {

using platform::live::FrameClock;
using platform::live::kGridMilliseconds;

constexpr int64_t kMilli = 1000000;

// A host clock that moves a little with each reading (or reads in whole milliseconds, as some
// browsers' clocks do), and rests that wake late by what `lateBy` says for the n-th rest.
struct HostClock {
  int64_t now = 0;
  int64_t perReading = 2000;  // 2 µs
  bool wholeMilliseconds = false;
  std::function<int64_t(int)> lateBy = [](int) { return int64_t{0}; };
  // The device's own rest past the clock's moment, if it takes one: its end, given the moment.
  std::function<int64_t(int64_t)> restsOnTo;
  FrameClock* clock = nullptr;
  int rests = 0;
  std::vector<int64_t> restsUntil;

  int64_t Read() {
    now += perReading;
    return wholeMilliseconds ? now / kMilli * kMilli : now;
  }
  void Rest(int64_t until) {
    restsUntil.push_back(until);
    if (restsOnTo) {
      const int64_t end = restsOnTo(until);
      if (end > until) {
        clock->ExcuseUntil(end);
        until = end;
      }
    }
    if (until > now) now = until + lateBy(rests);
    ++rests;
  }
};

struct Host : HostClock {
  FrameClock frameClock{[this] { return Read(); }, [this](int64_t until) { Rest(until); }};
  Host() { clock = &frameClock; }
};

// One frame of the game's loop: its wait and mark, the work, the present. Returns the mark and
// where on the host the frame began.
struct Frame {
  uint32_t mark;
  int64_t began;
};

Frame RunFrame(Host* host, uint32_t previousMark, int64_t workNanos, bool started) {
  if (started) {
    while (static_cast<uint32_t>(host->frameClock.Read() - previousMark) <=
           FramePeriodMilliseconds) {
    }
  }
  const uint32_t mark = host->frameClock.Read();
  const int64_t began = host->now;
  host->now += workNanos;
  host->frameClock.CopyEnded();
  return {mark, began};
}

TEST(FrameClock, KnowsTheFrameLoopsPeriod) {
  EXPECT_EQ(platform::live::kLoopPeriodMilliseconds, FramePeriodMilliseconds);
  EXPECT_EQ(kGridMilliseconds, FramePeriodMilliseconds + 1);
}

// Every case runs 2,000 frames. The game reads marks exactly 31 ms apart in every case; on the host
// each frame begins at its grid moment or, when the host is late, as soon as it can, and never
// before.
TEST(FrameClock, FramesBeginOnTheGridWhateverTheHostDoes) {
  struct Case {
    const char* what;
    int64_t start;
    int64_t workNanos;
    std::function<int64_t(int)> lateBy;
    bool wholeMilliseconds;
    int longFrame;       // this frame's work takes 45 ms more (0: none)
    int64_t stallAfter;  // the host stops this long after frame 100's work (0: never)
    int expectedRestarts;
    int64_t expectedRests = -1;  // rests over the run (-1: as the lateness falls)
  };
  const auto none = [](int) { return int64_t{0}; };
  const Case cases[] = {
      {"on time", 5 * kMilli + 123456, 3 * kMilli, none, false, 0, 0, 0},
      {"rests waking 0.6 ms late", 77 * kMilli + 999000, 3 * kMilli,
       [](int) { return int64_t{600000}; }, false, 0, 0, 0},
      {"rests waking 1 to 9 ms late", 9 * kMilli, 2 * kMilli,
       [](int n) { return (1 + n * 7 % 9) * kMilli + 3000; }, false, 0, 0, 0},
      {"rests waking up to 40 ms late now and then", 9 * kMilli, 2 * kMilli,
       [](int n) { return n % 50 == 7 ? 40 * kMilli : 100000; }, false, 0, 0, 0},
      {"a host clock in whole milliseconds, rests 1 ms late", 31 * kMilli, 4 * kMilli,
       [](int) { return kMilli; }, true, 0, 0, 0},
      {"frame 9's work takes 48 ms", 40 * kMilli, 3 * kMilli, none, false, 9, 0, 0},
      {"a 5 s stall: the grid starts afresh", 40 * kMilli, 3 * kMilli, none, false, 0,
       5000 * kMilli, 1},
      {"across the 32-bit wrap", (int64_t{1} << 32) * kMilli - 200 * kMilli + 400000, 3 * kMilli,
       none, false, 0, 0, 0, 2000},
      // The present comes in the millisecond before the next frame may begin: one rest a frame,
      // none of the other polling's.
      {"work ending 1 ms before the next frame may begin", 9 * kMilli + 250000, 30 * kMilli, none,
       false, 0, 0, 0, 2000},
      {"work ending as the next frame may begin", 9 * kMilli + 250000, 31 * kMilli, none, false, 0,
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    host.now = c.start;
    host.lateBy = c.lateBy;
    host.wholeMilliseconds = c.wholeMilliseconds;
    Frame first = RunFrame(&host, 0, c.workNanos, false);
    int64_t anchor = first.began - (first.began % kMilli);  // frame 0's grid moment
    uint32_t mark = first.mark;
    int64_t lastBegan = first.began;
    int64_t restartedAt = 0;
    constexpr int kFrames = 2000;
    for (int k = 1; k <= kFrames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      int64_t work = c.workNanos + (k == c.longFrame ? 45 * kMilli : 0);
      if (k == 100 && c.stallAfter > 0) work += c.stallAfter;
      const int64_t before = host.now;
      const Frame frame = RunFrame(&host, mark, work, true);
      ASSERT_EQ(static_cast<uint32_t>(frame.mark - mark), kGridMilliseconds);
      if (k == 101 && c.stallAfter > 0) {
        EXPECT_LT(frame.began - before, kMilli) << "the frame after the stall begins at once";
        restartedAt = frame.began - frame.began % kMilli;
        anchor = restartedAt - 101 * int64_t{kGridMilliseconds} * kMilli;
      }
      const int64_t moment = anchor + int64_t{k} * kGridMilliseconds * kMilli;
      EXPECT_GE(frame.began, moment) << "never before the frame's moment";
      const int64_t lateRest = host.rests > 0 ? host.lateBy(host.rests - 1) : 0;
      EXPECT_LE(frame.began, std::max(moment, before) + lateRest + kMilli + 10000)
          << "begun at its moment, or at once when late";
      mark = frame.mark;
      lastBegan = frame.began;
    }
    EXPECT_EQ(host.frameClock.Restarts(), static_cast<uint64_t>(c.expectedRestarts));
    if (c.expectedRests >= 0) {
      EXPECT_EQ(host.frameClock.FrameRests(), static_cast<uint64_t>(c.expectedRests));
    }
    EXPECT_EQ(host.frameClock.MillisecondRests(), 0u);
    // The average period over the run is the grid's, to within the last frame's lateness.
    const int64_t span = lastBegan - (c.stallAfter > 0 ? restartedAt : anchor);
    const int frames = c.stallAfter > 0 ? kFrames - 101 : kFrames;
    EXPECT_NEAR(static_cast<double>(span) / frames / kMilli, 31.0, 0.05);
    for (int64_t until : host.restsUntil) {
      EXPECT_EQ(until % kMilli, 0) << "a rest ends where a millisecond begins";
    }
  }
}

// A device that knows the coming frames change nothing rests past them: on waking the skipped
// frames come at once, with their grid readings, and then the grid goes on, no stall counted.
TEST(FrameClock, FramesRestedPastOnPurposeComeAtOnceOnWaking) {
  Host host;
  host.now = 50 * kMilli;
  Frame frame = RunFrame(&host, 0, kMilli, false);
  const int64_t anchor = frame.began - frame.began % kMilli;
  bool rested = false;
  host.restsOnTo = [&](int64_t until) {
    if (rested) return until;
    rested = true;
    return until + 19 * int64_t{kGridMilliseconds} * kMilli;  // to frame 20's moment
  };
  std::vector<int64_t> began;
  for (int k = 1; k <= 30; ++k) {
    const uint32_t previous = frame.mark;
    frame = RunFrame(&host, frame.mark, 20000, true);
    ASSERT_EQ(static_cast<uint32_t>(frame.mark - previous), kGridMilliseconds);
    began.push_back(frame.began);
  }
  const int64_t frame20 = anchor + 20 * int64_t{kGridMilliseconds} * kMilli;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_GE(began[k - 1], frame20) << "frame " << k << " runs on waking";
    EXPECT_LT(began[k - 1], frame20 + kMilli) << "frame " << k << " runs at once";
  }
  for (int k = 21; k <= 30; ++k) {
    const int64_t moment = anchor + int64_t{k} * kGridMilliseconds * kMilli;
    EXPECT_GE(began[k - 1], moment) << "frame " << k;
    EXPECT_LT(began[k - 1], moment + kMilli / 10) << "frame " << k << " on its moment";
  }
  EXPECT_EQ(host.frameClock.Restarts(), 0u);
}

// Keys come at arbitrary host moments; a present takes a key when the key came no later than the
// present's moment on the grid. Whatever the host's lateness and rests, each key goes to the frame
// the grid alone gives: the first whose present (its grid moment plus its work) is after the key.
TEST(FrameClock, EachKeyGoesToTheFirstFramePresentedAfterItOnTheGrid) {
  struct Case {
    const char* what;
    std::function<int64_t(int)> lateBy;
    int restPastFrames;  // the device rests past this many frames after each key's frame (0: never)
  };
  const Case cases[] = {
      {"on time", [](int) { return int64_t{0}; }, 0},
      {"rests waking 0 to 25 ms late",
       [](int n) { return n * 7919 % 25 * kMilli + n % 3 * 333333; }, 0},
      {"resting 40 frames on purpose, woken by the key", [](int) { return int64_t{200000}; }, 40},
      {"resting 7 frames on purpose, late wakes", [](int n) { return n % 4 * kMilli; }, 7},
  };
  constexpr int64_t kWork = 1500000;  // 1.5 ms a frame
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    host.perReading = 0;  // the moments below are exact to the nanosecond
    host.now = 1000 * kMilli + 250000;
    host.lateBy = c.lateBy;
    Frame frame = RunFrame(&host, 0, kWork, false);
    const int64_t anchor = frame.began - frame.began % kMilli;
    // Key moments, spread without a pattern over about 6 s, some landing inside a frame's work.
    std::vector<int64_t> keys;
    for (int i = 1; i <= 60; ++i) {
      keys.push_back(anchor + i * int64_t{97} * kMilli + (i * 7877 % 1000) * 1000 +
                     (i % 5 == 0 ? 200000 : 0));
    }
    size_t nextKey = 0;
    host.restsOnTo = [&](int64_t until) -> int64_t {
      if (c.restPastFrames == 0) return until;
      const int64_t end = until + c.restPastFrames * int64_t{kGridMilliseconds} * kMilli;
      // Input ends a rest past the frames early; one before the frame's own moment waits for it.
      const int64_t key = nextKey < keys.size() ? keys[nextKey] : INT64_MAX;
      return key < until ? until : std::min(end, key);
    };
    std::vector<int64_t> actual;
    for (int64_t k = 1; nextKey < keys.size(); ++k) {
      const uint32_t previous = frame.mark;
      while (static_cast<uint32_t>(host.frameClock.Read() - previous) <= FramePeriodMilliseconds) {
      }
      const uint32_t mark = host.frameClock.Read();
      ASSERT_EQ(static_cast<uint32_t>(mark - previous), kGridMilliseconds);
      frame.mark = mark;
      host.now += kWork;
      host.frameClock.CopyEnded();
      while (nextKey < keys.size() && keys[nextKey] <= host.now &&
             keys[nextKey] <= host.frameClock.PresentMoment()) {
        actual.push_back(k);
        ++nextKey;
      }
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      // The grid alone: frame k's present is at anchor + 31·k ms + the work.
      const int64_t sinceFirstPresent = keys[i] - (anchor + kWork);
      const int64_t step = kGridMilliseconds * kMilli;
      const int64_t expected = sinceFirstPresent <= 0 ? 0 : (sinceFirstPresent + step - 1) / step;
      EXPECT_EQ(actual[i], expected) << "key " << i << " at " << (keys[i] - anchor) << " ns";
    }
    EXPECT_EQ(host.frameClock.Restarts(), 0u);
  }
}

TEST(FrameClock, OtherPollingReadsEachMillisecondTwiceAtMost) {
  Host host;
  host.now = 3 * kMilli;
  uint32_t previous = host.frameClock.Read();
  int repeats = 0;
  for (int i = 0; i < 200; ++i) {
    const uint32_t now = host.frameClock.Read();
    repeats = now == previous ? repeats + 1 : 0;
    EXPECT_LE(repeats, 1) << "reading " << i;
    EXPECT_LE(now - previous, 1u) << "reading " << i << " skipped a millisecond";
    previous = now;
  }
  EXPECT_GE(host.frameClock.MillisecondRests(), 60u);
  EXPECT_EQ(host.frameClock.FrameRests(), 0u) << "nothing was presented";
}

}  // namespace
