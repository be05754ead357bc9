// The title screen: plays the start-up sound once per run; B plays, A quits.
#include "game/title_screen.h"

#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "shell/clip.h"
#include "shell/keys.h"

int32_t StartupSoundPending = 1;

namespace {

// A picture whose block could not be allocated draws nothing.
void CopyTitlePicture() {
  Rgb565* target = BackBufferPixels();
  if (target == nullptr || TitlePicture == nullptr) return;
  CopyPixelRun(target, TitlePicture, ScreenWidth * ScreenHeight);
}

}  // namespace

void TitleScreenFrame() {
  if (StartupSoundPending == 1) {
    PlayClip(&StartupClip);
    StartupSoundPending = 0;
  }
  CopyTitlePicture();
  // A quits before B is asked, so both in one frame quit.
  if (TakePress(KeyA)) {
    PlayClip(&SelectClip);
    QuitRequested = 1;
  } else if (TakePress(KeyB)) {
    PlayClip(&SelectClip);
    CurrentScreen = ScreenLevelSelect;
  }
}
