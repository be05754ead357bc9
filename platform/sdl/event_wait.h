// Where the desktop's game thread rests between frames: blocked until a given moment, woken early
// when the display connection brings something (input, window events) or when another thread
// calls Wake() (a second copy's request on the single-instance socket).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::sdl {

// The host's monotonic clock in nanoseconds, and a plain sleep until a moment of it.
int64_t MonotonicNanos();
void SleepUntil(int64_t nanos);

class EventWait {
 public:
  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Watches the connection that the window's events come through, where SDL tells which (X11,
  // Wayland); elsewhere the rest wakes for Wake() alone, and input waits for the next pump.
  void WatchWindow(SDL_Window* window);
  void ForgetWindow() {
    displayFd_ = -1;
    x11Display_ = nullptr;
  }
  // Whether the display connection may hold something for SDL's pump: always, unless it is an X
  // connection whose queue and socket both hold nothing (one read that finds nothing).
  bool DisplayMayHaveEvents() const;

  // Blocks until `until` on MonotonicNanos(), or until something is ready to be pumped or served:
  // true when woken early for that.
  bool WaitUntil(int64_t until);
  // Any thread: the next or current wait returns early.
  void Wake();

  uint64_t EarlyWakes() const { return earlyWakes_; }

 private:
  int wakeFd_ = -1;
  int displayFd_ = -1;
  void* x11Display_ = nullptr;
  uint64_t earlyWakes_ = 0;
};

}  // namespace platform::sdl
