// The desktop's millisecond clock. The game's frame loop polls it without pause; the clock lets the
// process rest instead: a second reading within the same millisecond sleeps until the next one
// begins, so the loop still sees every millisecond and the frame period stays 31 ms.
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
  uint64_t yields_ = 0;
};

}  // namespace platform::sdl
