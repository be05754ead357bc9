// The runner's one reader of the game's program-wide state: what a trace line shows of it. The
// trace reads it after every presented frame; the benchmarks read it in the game's own process,
// to check where their inputs took the game. Nothing here writes to the game.
#pragma once

#include <cstdint>

#include "platform/runner/trace.h"

namespace runner {

// The screen, the play state, the level, the flips, the play time, the selector, the list's top,
// the board and the quit flag as they are now; frame, ran, sounds and crc are left as they were.
void ReadGameState(FrameRecord* record);

// The back buffer as the game last composed it (176 x 220, rows top first), or null when the game
// has none; read only.
const uint16_t* GameFramePixels();

// The rows of that buffer that the game wrote from one presented frame to the next, as its
// drawing layer noted them: a row not written is as the frame before had it.
class WrittenRows {
 public:
  // Sets changed[row] (of 220) for each row written since the last call and clears the others;
  // false when that cannot be told (the first call, another buffer, too much written), and then
  // any row may have changed.
  bool SinceLast(uint8_t* changed);

 private:
  bool marked_ = false;
  uint32_t writes_ = 0;
  uint32_t buffer_ = 0;
};

}  // namespace runner
