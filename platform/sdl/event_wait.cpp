/*
 * Blocks the caller on up to two descriptors, an eventfd and the display connection, until one is
 * ready or a monotonic deadline passes. WatchWindow finds the display's descriptor, and Wake makes
 * the eventfd readable from another thread. WaitUntil drains the eventfd but leaves the display's
 * data unread for SDL's pump. The display belongs to SDL, so ForgetWindow has to come before SDL
 * closes it.
 */
#include "platform/sdl/event_wait.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#ifdef RZ_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace platform::sdl {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// SDL loads the Wayland client library for itself; asked by name, the loader hands back the same.
int WaylandFd(void* display) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process; dlclose below gives
  // back just this extra reference.
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    return -1;
  }
  using GetFd = int (*)(void*);
  auto getFd = reinterpret_cast<GetFd>(dlsym(library, "wl_display_get_fd"));
  int fd = getFd != nullptr ? getFd(display) : -1;
  dlclose(library);
  return fd;
}

}  // namespace

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void SleepUntil(int64_t nanos) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
  until.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

EventWait::EventWait() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventWait::~EventWait() {
  if (wakeFd_ >= 0) {
    close(wakeFd_);
  }
}

void EventWait::WatchWindow(SDL_Window* window) {
  // Forgotten first, so a failed query or another video driver leaves no old descriptor behind.
  ForgetWindow();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
    return;
  }
#if defined(RZ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    displayFd_ = ConnectionNumber(info.info.x11.display);
    x11Display_ = info.info.x11.display;
  }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    displayFd_ = WaylandFd(info.info.wl.display);
  }
#endif
}

bool EventWait::DisplayMayHaveEvents() const {
#if defined(RZ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  if (x11Display_ != nullptr) {
    // Xlib may already have moved events from the socket to its own queue, where a poll cannot see
    // them, so the queue is asked too.
    return XEventsQueued(static_cast<Display*>(x11Display_), QueuedAfterReading) > 0;
  }
#endif
  return true;
}

bool EventWait::WaitUntil(int64_t until) {
  pollfd watched[2];
  nfds_t count = 0;
  if (wakeFd_ >= 0) {
    watched[count++] = pollfd{wakeFd_, POLLIN, 0};
  }
  if (displayFd_ >= 0) {
    watched[count++] = pollfd{displayFd_, POLLIN, 0};
  }
  for (;;) {
    // Worked out again after each interrupted poll, so signals do not lengthen the wait;
    // 1,500,000,000 ns left becomes 1 s and 500,000,000 ns.
    const int64_t left = until - MonotonicNanos();
    if (left <= 0) {
      return false;
    }
    if (count == 0) {
      SleepUntil(until);
      return false;
    }
    timespec timeout{static_cast<time_t>(left / kNanosPerSecond), static_cast<long>(left % kNanosPerSecond)};
    const int ready = ppoll(watched, count, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    if (wakeFd_ >= 0 && (watched[0].revents & POLLIN) != 0) {
      uint64_t ignored = 0;
      // One read sets the counter back to zero, so several Wake calls merge into one early return;
      // left unread, it would end the next wait at once.
      ssize_t got = read(wakeFd_, &ignored, sizeof ignored);
      (void)got;  // the count is of no interest, only that it is empty again
    }
    ++earlyWakes_;
    return true;
  }
}

void EventWait::Wake() {
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    ssize_t put = write(wakeFd_, &one, sizeof one);
    (void)put;  // a full counter wakes the wait all the same
  }
}

}  // namespace platform::sdl
