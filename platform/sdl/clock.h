// The desktop's millisecond clock. The game's frame loop polls it without pause; the clock lets the
// process rest instead: a third reading within the same millisecond sleeps until the next one
// begins, so the loop still sees every millisecond. Two readings stay free because the loop reads
// twice when its wait ends (the last poll, then the frame's start mark): a sleep between them
// would start every frame a millisecond late, 32 ms apart instead of 31.
#pragma once

#include <cstdint>

namespace platform::sdl {

class DesktopClock {
 public:
  // Milliseconds of the host's monotonic clock, 32 bits, wrapping like the device's uptime.
  uint32_t Read();
  void Sleep(uint32_t milliseconds);
  uint64_t Yields() const { return yields_; }

 private:
  bool haveLast_ = false;
  uint32_t last_ = 0;
  int readsInLast_ = 0;
  uint64_t yields_ = 0;
};

}  // namespace platform::sdl
