// No frame allocates: after loading, a session through every screen makes no heap allocation.
// Every malloc, calloc and realloc of the game and the platform core (wrapped at link time) and
// every operator new in this binary is counted; the headless device's own bookkeeping (recording
// sounds, queueing the scripted input) is the host's and is left out.
// This file replaces the global operator new and delete with malloc and free; the compiler cannot
// see that they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <execinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "game/play_screen.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "tests/game/in_child.h"
#include "tests/support/pack_root.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);

namespace {

bool counting = false;
int paused = 0;
long allocations = 0;
long allocationsBeforeCounting = 0;  // loading's own, to show the counter sees them
size_t failCallocOfSize = 0;  // a calloc of exactly this size fails, once

void Count() {
  if (paused > 0) return;
  if (!counting) {
    ++allocationsBeforeCounting;
    return;
  }
  ++allocations;
  if (allocations <= 3) {
    void* frames[24];
    const int depth = backtrace(frames, 24);
    backtrace_symbols_fd(frames, depth, 2);
  }
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  Count();
  return __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  Count();
  if (failCallocOfSize != 0 && count * size == failCallocOfSize) {
    failCallocOfSize = 0;
    return nullptr;
  }
  return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* block, size_t size) {
  Count();
  return __real_realloc(block, size);
}

void* operator new(size_t size) {
  Count();
  void* block = __real_malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  Count();
  return __real_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

namespace {

struct Paused {
  Paused() { ++paused; }
  ~Paused() { --paused; }
};

// The headless device with the counter paused inside every call the core makes to it; counting
// starts with the first clock read after the loading frame, which is the first frame's start.
class CountingDevice : public platform::HeadlessDevice {
 public:
  DWORD TickCount() override {
    Paused pause;
    if (DisplayCopies() >= 2 && !started) {
      started = true;
      counting = true;
    }
    return HeadlessDevice::TickCount();
  }
  void SleepFor(DWORD milliseconds) override {
    Paused pause;
    HeadlessDevice::SleepFor(milliseconds);
  }
  bool OpenDisplay(HWND window) override {
    Paused pause;
    return HeadlessDevice::OpenDisplay(window);
  }
  platform::DisplayMemory Display() override {
    Paused pause;
    return HeadlessDevice::Display();
  }
  void* BeginDraw() override {
    Paused pause;
    return HeadlessDevice::BeginDraw();
  }
  void EndDraw() override {
    Paused pause;
    HeadlessDevice::EndDraw();
  }
  void PumpEvents() override {
    Paused pause;
    HeadlessDevice::PumpEvents();
  }
  void PlayWave(const uint8_t* image) override {
    Paused pause;
    HeadlessDevice::PlayWave(image);
  }
  void StopSound() override {
    Paused pause;
    HeadlessDevice::StopSound();
  }
  bool started = false;
};

struct Key {
  int frame;
  short vk;
};

struct SessionCount {
  int result;
  long allocations;
  long allocationsBeforeCounting;
  int copies;
  int screensSeen;  // a bit per screen whose handler ran
  int flips;
};

constexpr int kLastFrame = 400;

// Title, level select (list moved both ways), play (moves, flips, no solve), help and back, the
// title again, level select, another level, the title again; then the window is closed.
std::vector<Key> SessionKeys() {
  using namespace platform;
  std::vector<Key> taps = {
      {5, kVkB},                                                    // title -> level select
      {10, kVkDown}, {12, kVkDown}, {14, kVkUp},                    // list 0 -> 1
      {20, kVkB},                                                   // play level 3
      {30, kVkRight}, {40, kVkDown}, {50, kVkStart}, {60, kVkLeft},  // move, flip
      {70, kVkStart}, {80, kVkA},                                   // flip, help
      {120, kVkB},                                                  // back to play
      {130, kVkRight}, {140, kVkStart}, {150, kVkB},                // flip, title
      {170, kVkB}, {180, kVkUp}, {190, kVkUp}, {200, kVkStart},     // level select, play level 0
      {220, kVkDown}, {230, kVkStart}, {250, kVkA}, {270, kVkA},    // flip, help, back
      {300, kVkB}, {320, kVkB}, {340, kVkA}};                       // title, level select, title
  return taps;
}

TEST(NoFrameAllocates, ASessionThroughEveryScreenAllocatesNothingAfterLoading) {
  const SessionCount seen = game_test::InChild<SessionCount>([]() {
    GameRoot root;
    CountingDevice device;
    device.SetRoot(root.Path());
    platform::InstallDevice(&device);
    // Messages are scheduled by display copy: copy f + 2 ends frame f.
    for (const Key& key : SessionKeys()) {
      device.ScheduleMessage(key.frame + 2, WM_KEYDOWN, static_cast<WPARAM>(key.vk), 0);
      device.ScheduleMessage(key.frame + 3, WM_KEYUP, static_cast<WPARAM>(key.vk), 0);
    }
    device.ScheduleClose(kLastFrame + 2);
    int screens = 0;
    device.onCopyEnded = [&screens](int) { screens |= 1 << CurrentScreen; };
    static WCHAR commandLine[] = u"";
    SessionCount count{};
    count.result = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t{0x400000}), nullptr, commandLine,
                           SW_SHOWNORMAL);
    counting = false;
    count.allocations = allocations;
    count.allocationsBeforeCounting = allocationsBeforeCounting;
    count.copies = device.DisplayCopies();
    count.screensSeen = screens;
    count.flips = FlipCount;
    platform::InstallDevice(nullptr);
    return count;
  });
  EXPECT_EQ(seen.result, 0);
  EXPECT_EQ(seen.copies, kLastFrame + 2);
  EXPECT_EQ(seen.screensSeen, 0xF) << "every screen ran";
  EXPECT_GT(seen.flips, 0);
  EXPECT_GE(seen.allocationsBeforeCounting, 11) << "the counter sees loading's blocks";
  EXPECT_EQ(seen.allocations, 0) << "allocations after loading (their stacks are on stderr)";
}

// A back buffer that cannot be allocated ends the program as a failed start does: nothing is
// loaded or drawn, and entry returns 0.
TEST(BackBufferAllocation, FailingEndsTheStartCleanly) {
  struct Start {
    int result;
    int copies;
    bool windowGone;
    bool noBackBuffer;
    size_t openHandles;
  };
  const Start start = game_test::InChild<Start>([]() {
    GameRoot root;
    platform::HeadlessDevice device;
    device.SetRoot(root.Path());
    platform::InstallDevice(&device);
    failCallocOfSize = static_cast<size_t>(BackBufferBytes);
    static WCHAR commandLine[] = u"";
    Start seen{};
    seen.result = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t{0x400000}), nullptr, commandLine,
                          SW_SHOWNORMAL);
    seen.copies = device.DisplayCopies();
    seen.windowGone = platform::MainWindow() == nullptr;
    seen.noBackBuffer = BackBuffer == nullptr;
    seen.openHandles = platform::OpenHandleCount();
    platform::InstallDevice(nullptr);
    return seen;
  });
  EXPECT_EQ(start.result, 0);
  EXPECT_EQ(start.copies, 0);
  EXPECT_TRUE(start.windowGone);
  EXPECT_TRUE(start.noBackBuffer);
  EXPECT_EQ(start.openHandles, 1u) << "only the single-instance mutex, no pack file";
}

}  // namespace
