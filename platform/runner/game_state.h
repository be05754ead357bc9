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

}  // namespace runner
