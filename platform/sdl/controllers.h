// The gamepads SDL knows as game controllers: each opened as it comes, its buttons played through
// the player's button map and its left stick as the arrows, and everything it held let go when it
// goes.
#pragma once

#include <map>

#include <SDL.h>

#include "platform/live/keys/key_router.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/notices.h"

namespace platform::sdl {

class Controllers {
 public:
  Controllers(live::KeyRouter* router, const KeyMap* keyMap, Notices* notices)
      : router_(router), keyMap_(keyMap), notices_(notices) {}
  ~Controllers() { CloseAll(); }
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // SDL's controller events; those of a controller that is not open are ignored.
  void Add(int deviceIndex);
  void Remove(SDL_JoystickID id);
  void Button(SDL_JoystickID id, Uint8 button, bool down);
  void Stick(SDL_JoystickID id, Uint8 axis, int value);

  // While one is open, SDL's pump reads its state.
  bool AnyOpen() const { return !open_.empty(); }
  void CloseAll();

 private:
  struct Controller {
    SDL_GameController* controller = nullptr;
    live::StickAxis x;
    live::StickAxis y;
  };

  void Send(int64_t source, short virtualKey, bool down);

  live::KeyRouter* router_;
  const KeyMap* keyMap_;
  Notices* notices_;
  std::map<SDL_JoystickID, Controller> open_;
};

}  // namespace platform::sdl
