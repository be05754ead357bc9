/*
 * Derives the wait from the game loop's own period, so the two cannot drift apart.
 */
#include "platform/view/frame_pace.h"

#include "game/frame_loop.h"

namespace platform::view {

uint32_t NextFrameAfterMilliseconds() { return FramePeriodMilliseconds + 1; }

}  // namespace platform::view
