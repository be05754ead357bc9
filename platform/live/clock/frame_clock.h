// The live devices' millisecond clock: frames on the game's own 31 ms grid, anchored to the host's
// clock, and rests where the game's frame loop would only poll.
//
// The loop marks each frame's start with one reading, runs the screen, presents it, then polls the
// clock until more than kLoopPeriodMilliseconds have passed since the mark. On a millisecond clock
// polled without delay that puts frame k at T0 + 31·k ms, whatever the frames' work costs (the
// headless device's readings, where work takes no time). This clock gives the game exactly those
// readings: the first reading after a display copy is the loop's first poll, so it rests until the
// next frame's moment on the grid and answers mark + 31, which ends the wait at once; the mark read
// next gets the same value. A rest that wakes late, or a frame that runs long, starts its frame
// late but the next one still on the grid, so the frames average 31.000 ms. A host that fell far
// behind without meaning to (a suspended machine, a stopped process, a throttled page: no reading
// for 250 ms, or a second behind in all) starts the grid afresh from now instead of racing through
// what it missed; a device that rests past frames
// on purpose (it knows they change nothing) says so with ExcuseUntil, and on waking the clock
// hands it those frames at once, each with its grid reading. Other polling (before the first
// frame) is held to two readings a millisecond, the third resting until the next one begins.
//
// How a device drives it: TickCount() returns Read(); the end of each display copy calls
// CopyEnded() before anything else of the present; RestUntil rests until the host-clock moment
// given (it may take input meanwhile: what it takes then is the next present's). Input that came at
// host moment t belongs to the present of the first frame presented after t on the grid: a present
// takes it if t <= PresentMoment(), and leaves it waiting for a later present otherwise (only a
// frame run behind its grid moment, while catching up, has PresentMoment() before now).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace platform::live {

// The frame loop starts a frame once more than this has passed since the last one started.
constexpr uint32_t kLoopPeriodMilliseconds = 30;
// So on the grid frames are this far apart.
constexpr uint32_t kGridMilliseconds = kLoopPeriodMilliseconds + 1;
// A frame that would begin late after the host went this long without a reading (beyond any rest
// the device chose), or this far behind its grid moment at all, starts the grid afresh.
constexpr int64_t kStallNanoseconds = 250 * int64_t{1000000};
constexpr int64_t kFarBehindNanoseconds = 1000 * int64_t{1000000};

class FrameClock {
 public:
  // The host's monotonic clock in nanoseconds, and a rest that returns at or after the moment
  // given (it may do the host's work meanwhile, such as answering input).
  using Now = std::function<int64_t()>;
  using RestUntil = std::function<void(int64_t nanoseconds)>;

  FrameClock(Now now, RestUntil restUntil);
  // This clock as it stands, reading another host clock from here on.
  FrameClock Rehosted(Now now, RestUntil restUntil) const {
    FrameClock copy = *this;
    copy.now_ = std::move(now);
    copy.restUntil_ = std::move(restUntil);
    return copy;
  }

  // Milliseconds of the game's clock, 32 bits, wrapping like the device's uptime.
  uint32_t Read();
  // A display copy ended: the frame whose start the last reading marked has been presented.
  void CopyEnded();

  // The host's clock, read as this clock reads it.
  int64_t HostNow() const { return now_(); }
  // Whether the game's frames have begun (a mark was read).
  bool Started() const { return anchored_; }
  // Host-clock moments: where the frame under way began on the grid, and where the next may begin.
  int64_t FrameMoment() const { return WallOf(began_); }
  int64_t NextFrameMoment() const { return WallOf(mark_ + kGridMilliseconds); }
  // Where the present under way stands on the grid: the frame's grid moment plus the time its work
  // has taken so far. Equal to now for a frame that began on time.
  int64_t PresentMoment() const;
  // How many frames the device is behind the grid: 0 when the next frame's moment is still ahead.
  int64_t FramesBehind() const;
  // The device rests on purpose until `nanoseconds` (the frames before it change nothing): frames
  // that begin late because of it are no stall.
  void ExcuseUntil(int64_t nanoseconds);
  // Whether the rest under way is the one before a frame (not a millisecond's of other polling).
  bool RestingForFrame() const { return restingForFrame_; }
  // Whether the frame under way is one the device rested past on purpose, run on waking.
  bool RestedPast() const { return FrameMoment() < excusedUntil_; }

  uint64_t FrameRests() const { return frameRests_; }
  uint64_t MillisecondRests() const { return millisecondRests_; }
  uint64_t Restarts() const { return restarts_; }

 private:
  int64_t WallOf(int64_t gridMillis) const;
  uint32_t Reading(int64_t* host);  // `host`: now, and after any rest

  Now now_;
  RestUntil restUntil_;
  bool anchored_ = false;
  int64_t offset_ = 0;  // host nanoseconds at grid millisecond 0
  int64_t last_ = 0;    // the last reading, in grid milliseconds (64 bits: no wrap here)
  int readsOfLast_ = 0;
  bool presented_ = false;  // a copy ended since the last reading
  bool restingForFrame_ = false;
  int64_t mark_ = 0;        // the last reading before that copy: the frame's start
  int64_t began_ = 0;       // the grid reading that began the frame under way
  int64_t frameBegan_ = 0;  // the host moment it was answered
  int64_t excusedUntil_ = INT64_MIN;
  int64_t lastHost_ = INT64_MIN;  // the host's clock as the last reading was answered
  uint64_t frameRests_ = 0;
  uint64_t millisecondRests_ = 0;
  uint64_t restarts_ = 0;
};

}  // namespace platform::live
