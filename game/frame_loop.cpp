// The frame loop: load, then paced frames of the current screen until the player quits.
#include "game/frame_loop.h"

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "game/help_screen.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "game/title_screen.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/entry.h"

Screen CurrentScreen = ScreenTitle;
int32_t QuitRequested = 0;
int32_t PlayFrameCount = 0;
uint32_t FrameStartTick = 0;
int32_t FrameClockStarted = 0;

void MarkFrameStart() {
  FrameStartTick = GetTickCount();
  FrameClockStarted = 1;
}

// Unsigned subtraction keeps the measure right across the tick count's wrap.
uint32_t MillisecondsSinceFrameStart() { return static_cast<uint32_t>(GetTickCount() - FrameStartTick); }

namespace {

// Polls without sleeping or dispatching, so key messages wait for the next present. The first
// frame has no previous start to measure from (the uptime may be anything), so it goes at once.
void WaitForFrameStart() {
  if (!FrameClockStarted) return;
  while (MillisecondsSinceFrameStart() <= FramePeriodMilliseconds) {
  }
}

void RunCurrentScreen() {
  switch (CurrentScreen) {
    case ScreenTitle:
      TitleScreenFrame();
      break;
    case ScreenLevelSelect:
      LevelSelectScreenFrame();
      break;
    case ScreenPlay:
      PlayScreenFrame();
      // Only frames that end still in play count as playing time.
      if (PlayState == Playing) PlayFrameCount += 1;
      break;
    case ScreenHelp:
      HelpScreenFrame();
      break;
  }
}

}  // namespace

void RunGame() {
  ResolveDataDirectory();
  LoadAssets();
  ClearBackBuffer(0);
  for (;;) {
    WaitForFrameStart();
    MarkFrameStart();
    if (QuitRequested == 1) break;
    // The window went away inside the last present, taking the display and the back buffer with
    // it: nothing may draw or copy any more.
    if (MainWindowDestroyed) break;
    RunCurrentScreen();
    PresentFrame();
  }
  ReleaseAssets();
}
