// The frame loop: pacing, the current screen, the quit request and the play clock.
#pragma once

#include <cstdint>

enum Screen : int32_t { ScreenTitle = 0, ScreenLevelSelect = 1, ScreenPlay = 2, ScreenHelp = 3 };

constexpr uint32_t FramePeriodMilliseconds = 30;  // a frame starts once more than this has passed

extern Screen CurrentScreen;
extern int32_t QuitRequested;
extern int32_t PlayFrameCount;
extern uint32_t FrameStartTick;
// 0 until the first frame has started: the first frame is never held back.
extern int32_t FrameClockStarted;

void RunGame();
void MarkFrameStart();
uint32_t MillisecondsSinceFrameStart();
