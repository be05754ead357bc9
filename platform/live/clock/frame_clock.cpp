#include "platform/live/clock/frame_clock.h"

#include <utility>

namespace platform::live {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;

uint32_t Millis(int64_t nanos) { return static_cast<uint32_t>(static_cast<uint64_t>(nanos / kNanosPerMilli)); }

}  // namespace

FrameClock::FrameClock(Now now, RestUntil restUntil)
    : now_(std::move(now)), restUntil_(std::move(restUntil)) {}

void FrameClock::CopyEnded() {
  presented_ = haveLast_;
  frameMark_ = last_;
}

uint32_t FrameClock::Read() {
  int64_t now = now_();
  uint32_t millis = Millis(now);
  if (presented_) {
    // The loop has begun to wait for the next frame, which may begin once more than the period
    // has passed since the mark. A frame that ran long goes at once.
    presented_ = false;
    const uint32_t next = frameMark_ + kLoopPeriodMilliseconds + 1;
    const auto ahead = static_cast<int32_t>(next - millis);
    if (ahead > 0) {
      ++frameRests_;
      restUntil_((now / kNanosPerMilli + ahead) * kNanosPerMilli);
      now = now_();
      millis = Millis(now);
    }
  } else if (haveLast_ && millis == last_ && readsInLast_ >= 2) {
    ++millisecondRests_;
    restUntil_((now / kNanosPerMilli + 1) * kNanosPerMilli);
    now = now_();
    millis = Millis(now);
  }
  readsInLast_ = haveLast_ && millis == last_ ? readsInLast_ + 1 : 1;
  haveLast_ = true;
  last_ = millis;
  return millis;
}

}  // namespace platform::live
