// The help page, opened from play; A or B returns to play with nothing changed.
#include "game/help_screen.h"

#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "shell/clip.h"
#include "shell/keys.h"

namespace {

// A picture whose block could not be allocated draws nothing.
void CopyHelpPicture() {
  Rgb565* target = BackBufferPixels();
  if (target == nullptr || HelpPicture == nullptr) return;
  CopyPixelRun(target, HelpPicture, ScreenWidth * ScreenHeight);
}

}  // namespace

void HelpScreenFrame() {
  CopyHelpPicture();
  if (TakePress(KeyA) || TakePress(KeyB)) {
    PlayClip(&SelectClip);
    CurrentScreen = ScreenPlay;
  }
}
