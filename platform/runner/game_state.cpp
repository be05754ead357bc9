#include "platform/runner/game_state.h"

#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"

namespace runner {

void ReadGameState(FrameRecord* record) {
  record->screen = CurrentScreen;
  record->state = PlayState;
  record->level = CurrentLevel;
  record->flips = FlipCount;
  record->playFrames = PlayFrameCount;
  record->selector[0] = Selector.x;
  record->selector[1] = Selector.y;
  record->selector[2] = Selector.stepX;
  record->selector[3] = Selector.stepY;
  record->selector[4] = Selector.stepsLeft;
  record->listTop = LevelListTop;
  for (int y = 0; y < BoardSize; ++y) {
    for (int x = 0; x < BoardSize; ++x) {
      record->board[y][x] = BoardCell(x, y) != 0 ? '1' : '0';
    }
    record->board[y][BoardSize] = 0;
  }
  record->quit = QuitRequested;
}

const uint16_t* GameFramePixels() { return BackBufferPixels(); }

}  // namespace runner
