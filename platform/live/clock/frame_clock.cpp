#include "platform/live/clock/frame_clock.h"

#include <algorithm>
#include <utility>

namespace platform::live {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;

int64_t FloorMillis(int64_t nanos) {
  return nanos >= 0 ? nanos / kNanosPerMilli : -((-nanos + kNanosPerMilli - 1) / kNanosPerMilli);
}

}  // namespace

FrameClock::FrameClock(Now now, RestUntil restUntil)
    : now_(std::move(now)), restUntil_(std::move(restUntil)) {}

int64_t FrameClock::WallOf(int64_t gridMillis) const {
  return offset_ + gridMillis * kNanosPerMilli;
}

void FrameClock::CopyEnded() {
  presented_ = anchored_;
  mark_ = last_;
}

void FrameClock::ExcuseUntil(int64_t nanoseconds) {
  excusedUntil_ = std::max(excusedUntil_, nanoseconds);
}

int64_t FrameClock::PresentMoment() const { return FrameMoment() + (now_() - frameBegan_); }

int64_t FrameClock::FramesBehind() const {
  const int64_t late = now_() - NextFrameMoment();
  return late < 0 ? 0 : 1 + late / (kGridMilliseconds * kNanosPerMilli);
}

uint32_t FrameClock::Read() {
  int64_t now = now_();
  const uint32_t value = Reading(&now);
  lastHost_ = now;
  return value;
}

uint32_t FrameClock::Reading(int64_t* host) {
  int64_t& now = *host;
  if (!anchored_) {
    // The grid's millisecond 0 is the host's: readings look like an uptime.
    anchored_ = true;
    last_ = FloorMillis(now);
    readsOfLast_ = 1;
    began_ = last_;
    frameBegan_ = now;
    return static_cast<uint32_t>(last_);
  }
  if (presented_) {
    // The loop's first poll: the next frame begins on the grid, later only if the host is late.
    presented_ = false;
    const int64_t next = mark_ + kGridMilliseconds;
    const int64_t moment = WallOf(next);
    if (now < moment) {
      ++frameRests_;
      restingForFrame_ = true;
      restUntil_(moment);
      restingForFrame_ = false;
      now = now_();
    }
    const int64_t late = now - std::max(moment, excusedUntil_);
    const int64_t unread = now - std::max(lastHost_, excusedUntil_);
    if (late > kFarBehindNanoseconds || (late > 0 && unread > kStallNanoseconds)) {
      // Behind by no choice of the device, after a stall or far: this frame begins now, the next
      // 31 ms on.
      ++restarts_;
      offset_ += (FloorMillis(now) - FloorMillis(moment)) * kNanosPerMilli;
    }
    last_ = next;
    readsOfLast_ = 1;
    began_ = next;
    frameBegan_ = now;
    return static_cast<uint32_t>(next);
  }
  // Any other reading: the loop's mark after its poll gets the poll's value; polling of its own
  // gets the grid's millisecond of now, each twice at most.
  if (readsOfLast_ < 2) {
    ++readsOfLast_;
    return static_cast<uint32_t>(last_);
  }
  int64_t millis = FloorMillis(now - offset_);
  if (millis <= last_) {
    ++millisecondRests_;
    restUntil_(WallOf(last_ + 1));
    millis = std::max(last_ + 1, FloorMillis(now_() - offset_));
  }
  last_ = millis;
  readsOfLast_ = 1;
  return static_cast<uint32_t>(last_);
}

}  // namespace platform::live
