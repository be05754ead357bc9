// The frame loop's screen variable, which loading sets; the loop itself is not part of these tests.
#include "game/frame_loop.h"

Screen CurrentScreen = ScreenTitle;
