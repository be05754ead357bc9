// Input for a game running on the desktop device, put into SDL's own queue as the keyboard and the
// window would put it there.
#pragma once

#include <SDL.h>

namespace rz_test {

inline void PushSdlKey(SDL_Keycode key, bool down, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode =
      scancode != SDL_SCANCODE_UNKNOWN ? scancode : SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

// The window's close button.
inline void PushSdlQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace rz_test
