// The frame loop's pace, as the game view reads it: so that a live device's clock can rest until
// the next frame may begin in one sleep.
#pragma once

#include <cstdint>

namespace platform::view {

// The frame loop starts a frame once more than its period has passed since the last one began:
// at the first tick count this many milliseconds after that start.
uint32_t NextFrameAfterMilliseconds();

}  // namespace platform::view
