// Host input to the game's key messages: the keyboard through the default key list, and gamepads
// through SDL's game controller API (D-pad, left stick, A, B, Start).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include <SDL.h>

namespace platform::sdl {

// The default key list's code for a host key: arrows, A, B, Enter (and keypad Enter), and Space,
// which sends Enter's code too. 0 for every other key.
short VirtualKeyForKey(SDL_Keycode key);
// The same for a controller button: the D-pad, A, B and Start. 0 for the rest.
short VirtualKeyForButton(Uint8 button);

// Several host sources (a keyboard key, a controller's button or stick) can hold the same game
// key. Every key-down goes through, key repeat included; the key goes up only when the last
// source holding it lets go, so releasing one of two held sources does not release the game key.
class KeyRouter {
 public:
  using Emit = std::function<void(bool down, short virtualKey)>;
  explicit KeyRouter(Emit emit) : emit_(std::move(emit)) {}

  void Down(int64_t source, short virtualKey);
  void Up(int64_t source, short virtualKey);
  // A source that disappears (an unplugged controller) lets go of everything it held.
  void ReleaseSource(int64_t sourceGroup, int64_t groupMask);

  static int64_t KeyboardSource(SDL_Scancode scancode) { return static_cast<int64_t>(scancode); }
  // Controller sources carry the instance id in their upper bits, so one mask finds them all.
  static int64_t ControllerSource(SDL_JoystickID id, int part) {
    return (static_cast<int64_t>(id) + 1) << 16 | part;
  }
  static constexpr int64_t kControllerMask = ~static_cast<int64_t>(0xFFFF);

 private:
  bool Held(short virtualKey) const;
  Emit emit_;
  std::set<std::pair<int64_t, short>> held_;
};

// One stick axis as two opposite keys, with a dead zone and hysteresis: a direction goes down past
// kPress and up again only below kRelease, so a stick resting near the threshold does not chatter.
class StickAxis {
 public:
  static constexpr int kPress = 16000;    // about half way
  static constexpr int kRelease = 10000;

  // Feeds a new axis value; reports each transition through the callback, the old direction's
  // release before the new one's press.
  void Update(int value, const std::function<void(int direction, bool down)>& report);
  int Direction() const { return direction_; }  // -1, 0 or +1

 private:
  int direction_ = 0;
};

}  // namespace platform::sdl
