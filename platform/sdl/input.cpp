/*
 * Two stateless switches turn SDL key and controller button codes into the game's key codes, and
 * KeyMap's constructor calls both to fill its default tables.
 */
#include "platform/sdl/input.h"

#include "platform/device.h"

namespace platform::sdl {

short VirtualKeyForKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return kVkUp;
    case SDLK_DOWN: return kVkDown;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_a: return kVkA;
    case SDLK_b: return kVkB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: return kVkStart;
    default: return 0;
  }
}

short VirtualKeyForButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kVkUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kVkDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kVkLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kVkRight;
    case SDL_CONTROLLER_BUTTON_A: return kVkA;
    case SDL_CONTROLLER_BUTTON_B: return kVkB;
    case SDL_CONTROLLER_BUTTON_START: return kVkStart;
    // KeyMap's constructor tries each button number and stores just the nonzero results, so an
    // unmapped button must keep giving 0.
    default: return 0;
  }
}

}  // namespace platform::sdl
