#include "tests/game/loop_seams.h"

#include <gtest/gtest.h>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "game/help_screen.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "game/title_screen.h"
#include "shell/display.h"
#include "shell/entry.h"

PlayStateValue PlayState = Playing;

namespace foundation::loop {

platform::HeadlessDevice* Device = nullptr;
std::vector<std::string> Events;
std::vector<HandlerCall> Calls;
std::function<void(int, Screen)> OnFrame;
uint32_t TickAfterLoading = 0;

namespace {

// The screens draw through the pointer that loading took, as the real ones do: after the window
// is gone it points at freed memory, which the sanitizers would catch.
Rgb565* Target = nullptr;

bool AllBlack() {
  for (int n = 0; n < ScreenWidth * ScreenHeight; ++n) {
    if (Target[n] != 0) return false;
  }
  return true;
}

void RunHandler(Screen screen) {
  HandlerCall call{screen, FrameStartTick, Device->PeekTickCount(), 0, Device->DisplayCopies(),
                   AllBlack()};
  Events.push_back("screen " + std::to_string(screen));
  // Every pixel says which screen drew the frame.
  for (int n = 0; n < ScreenWidth * ScreenHeight; ++n) Target[n] = static_cast<Rgb565>(0x1000 + screen);
  if (OnFrame) OnFrame(static_cast<int>(Calls.size()) + 1, screen);
  call.tickAtEnd = Device->PeekTickCount();
  Calls.push_back(call);
  if (Calls.size() >= static_cast<size_t>(FrameLimit)) {
    ADD_FAILURE() << "the loop ran " << FrameLimit << " frames without ending";
    QuitRequested = 1;
  }
}

}  // namespace

void ResetSeams() {
  Device = nullptr;
  Events.clear();
  Calls.clear();
  OnFrame = nullptr;
  TickAfterLoading = 0;
  Target = nullptr;
  PlayState = Playing;
}

}  // namespace foundation::loop

using namespace foundation::loop;

void TitleScreenFrame() { RunHandler(ScreenTitle); }
void LevelSelectScreenFrame() { RunHandler(ScreenLevelSelect); }
void PlayScreenFrame() { RunHandler(ScreenPlay); }
void HelpScreenFrame() { RunHandler(ScreenHelp); }

void ResolveDataDirectory() { Events.push_back("resolve"); }

// Loads nothing, but keeps the real one's frame: the pixel pointer taken, a picture drawn and
// presented once, the title screen made current.
void LoadAssets() {
  Events.push_back("load");
  Target = BackBufferPixels();
  ClearBackBuffer(0x22);
  PresentFrame();
  CurrentScreen = ScreenTitle;
  TickAfterLoading = Device->PeekTickCount();
}

void ReleaseAssets() { Events.push_back("release"); }
