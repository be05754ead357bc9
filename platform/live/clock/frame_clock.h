// The live devices' millisecond clock, which rests where the game's frame loop would only poll.
// The loop marks each frame's start with one reading, runs the screen, presents it, then polls the
// clock until more than kLoopPeriodMilliseconds have passed since the mark. So the first reading
// after a display copy knows when the next frame may begin: the clock rests until that
// millisecond begins, in one rest, and answers it. Any other polling is held to two readings a
// millisecond: a third rests until the next millisecond begins (the loop reads twice as its wait
// ends, the last poll and then the mark, and a rest between them would start a frame late).
#pragma once

#include <cstdint>
#include <functional>

namespace platform::live {

// The frame loop starts a frame once more than this has passed since the last one started.
constexpr uint32_t kLoopPeriodMilliseconds = 30;

class FrameClock {
 public:
  // The host's monotonic clock in nanoseconds, and a rest that returns at or after the moment
  // given (it may do the host's work meanwhile, such as answering input).
  using Now = std::function<int64_t()>;
  using RestUntil = std::function<void(int64_t nanoseconds)>;

  FrameClock(Now now, RestUntil restUntil);

  // Milliseconds of the host's clock, 32 bits, wrapping like the device's uptime.
  uint32_t Read();
  // A display copy ended: the frame whose start the last reading marked has been presented.
  void CopyEnded();

  uint64_t FrameRests() const { return frameRests_; }
  uint64_t MillisecondRests() const { return millisecondRests_; }

 private:
  Now now_;
  RestUntil restUntil_;
  bool haveLast_ = false;
  uint32_t last_ = 0;
  int readsInLast_ = 0;
  bool presented_ = false;  // a copy ended since the last reading
  uint32_t frameMark_ = 0;  // the last reading before that copy
  uint64_t frameRests_ = 0;
  uint64_t millisecondRests_ = 0;
};

}  // namespace platform::live
