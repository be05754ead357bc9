/*
 * Turns SDL's controller events into key downs and ups on the router. Add is given a device index,
 * while the other events carry the instance id that open_ is keyed by. Each control sends under
 * its own source number, made from that id, so that Remove can release them together.
 */
#include "platform/sdl/controllers.h"

#include <string>

#include "platform/device.h"

namespace platform::sdl {

void Controllers::Add(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) {
    return;
  }
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (open_.count(id) != 0) {
    return;  // already open: SDL announces the controllers present at start as well
  }
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (controller == nullptr) {
    notices_->Warn(std::string("cannot open a gamepad: ") + SDL_GetError());
    return;
  }
  open_[id].controller = controller;
}

void Controllers::Remove(SDL_JoystickID id) {
  auto found = open_.find(id);
  if (found == open_.end()) {
    return;
  }
  // Keys still held must be let go here: once the entry is erased, Button and Stick ignore the id.
  router_->ReleaseSource(live::KeyRouter::ControllerSource(id, 0), live::KeyRouter::kControllerMask);
  SDL_GameControllerClose(found->second.controller);
  open_.erase(found);
}

void Controllers::Button(SDL_JoystickID id, Uint8 button, bool down) {
  if (open_.count(id) == 0) {
    return;
  }
  Send(live::KeyRouter::ControllerSource(id, 1 + button), keyMap_->ForButton(button), down);
}

void Controllers::Stick(SDL_JoystickID id, Uint8 axis, int value) {
  auto found = open_.find(id);
  if (found == open_.end()) {
    return;
  }
  bool horizontal = axis == SDL_CONTROLLER_AXIS_LEFTX;
  if (!horizontal && axis != SDL_CONTROLLER_AXIS_LEFTY) {
    return;
  }
  live::StickAxis& stick = horizontal ? found->second.x : found->second.y;
  stick.Update(value, [&](int direction, bool down) {
    short key = horizontal ? (direction < 0 ? kVkLeft : kVkRight) : (direction < 0 ? kVkUp : kVkDown);
    // Left, right, up and down get 0x100 to 0x103, past SDL's button numbers, so each direction is
    // held and released apart.
    Send(live::KeyRouter::ControllerSource(id, 0x100 + axis * 2 + (direction > 0 ? 1 : 0)), key, down);
  });
}

void Controllers::CloseAll() {
  for (auto& [id, controller] : open_) {
    SDL_GameControllerClose(controller.controller);
  }
  // Clearing the map keeps the destructor from closing a handle twice after an earlier call.
  open_.clear();
}

void Controllers::Send(int64_t source, short virtualKey, bool down) {
  if (down) {
    router_->Down(source, virtualKey);
  } else {
    router_->Up(source, virtualKey);
  }
}

}  // namespace platform::sdl
