#include "platform/sdl/input.h"

#include <vector>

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
    default: return 0;
  }
}

bool KeyRouter::Held(short virtualKey) const {
  for (const auto& [source, key] : held_) {
    if (key == virtualKey) {
      return true;
    }
  }
  return false;
}

void KeyRouter::Down(int64_t source, short virtualKey) {
  if (virtualKey == 0) {
    return;
  }
  held_.insert({source, virtualKey});
  emit_(true, virtualKey);
}

void KeyRouter::Up(int64_t source, short virtualKey) {
  if (virtualKey == 0 || held_.erase({source, virtualKey}) == 0) {
    return;  // a key-up whose key-down we never passed on (Alt+Enter, F11) stays ours
  }
  if (!Held(virtualKey)) {
    emit_(false, virtualKey);
  }
}

void KeyRouter::ReleaseSource(int64_t sourceGroup, int64_t groupMask) {
  std::vector<std::pair<int64_t, short>> gone;
  for (const auto& entry : held_) {
    if ((entry.first & groupMask) == (sourceGroup & groupMask)) {
      gone.push_back(entry);
    }
  }
  for (const auto& [source, key] : gone) {
    Up(source, key);
  }
}

void StickAxis::Update(int value, const std::function<void(int direction, bool down)>& report) {
  int wanted = direction_;
  if (direction_ == 0) {
    wanted = value > kPress ? 1 : value < -kPress ? -1 : 0;
  } else if (direction_ * value < kRelease) {
    // Back inside the release zone, or thrown straight to the other side.
    wanted = value > kPress ? 1 : value < -kPress ? -1 : 0;
  }
  if (wanted == direction_) {
    return;
  }
  if (direction_ != 0) {
    report(direction_, false);
  }
  direction_ = wanted;
  if (direction_ != 0) {
    report(direction_, true);
  }
}

}  // namespace platform::sdl
