// Stand-ins for what the frame loop calls beyond the foundation: the four screen handlers, the
// play state, the data directory, asset loading and release (the entry and its main window are the
// game's own). They record what the loop does with them so that the tests can check its order and
// pacing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/frame_loop.h"
#include "platform/headless/headless_device.h"

namespace foundation::loop {

struct HandlerCall {
  Screen screen;
  uint32_t frameStart;  // FrameStartTick as the handler found it
  uint32_t tickAtStart;
  uint32_t tickAtEnd;  // after the handler's own work
  int copiesBefore;    // display copies completed before the handler ran
  bool blackAtStart;   // the back buffer was all black when the handler began
};

// The device the handlers read the clock from.
extern platform::HeadlessDevice* Device;
// "resolve", "load", "screen N", "copy N" (from the fixture), "release", in order.
extern std::vector<std::string> Events;
extern std::vector<HandlerCall> Calls;
// Runs inside every handler with the frame's number (1 for the first frame).
extern std::function<void(int frame, Screen screen)> OnFrame;
// The clock when the loading frame had been presented.
extern uint32_t TickAfterLoading;
// A runaway loop is stopped after this many frames, as a failure.
constexpr int FrameLimit = 2000;

void ResetSeams();

}  // namespace foundation::loop
