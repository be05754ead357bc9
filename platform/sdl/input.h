// Host input to the game's key messages: the keyboard through the default key list, and gamepads
// through SDL's game controller API (D-pad, left stick, A, B, Start).
#pragma once

#include <SDL.h>

#include "platform/live/keys/key_router.h"

namespace platform::sdl {

// The default key list's code for a host key: arrows, A, B, Enter (and keypad Enter), and Space,
// which sends Enter's code too. 0 for every other key.
short VirtualKeyForKey(SDL_Keycode key);
// The same for a controller button: the D-pad, A, B and Start. 0 for the rest.
short VirtualKeyForButton(Uint8 button);

}  // namespace platform::sdl
