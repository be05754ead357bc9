// Host input sources to game keys, shared by the devices that have a keyboard, gamepads or touch
// buttons: several sources may hold one game key, and a stick axis acts as two keys.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace platform::live {

// Several host sources (a keyboard key, a controller's button or stick) can hold the same game
// key. Every key-down goes through, key repeat included; the key goes up only when the last
// source holding it lets go, so releasing one of two held sources does not release the game key.
//
// Every press counts: the game reads its keys once a frame and takes a press only if its key is
// still down then, so a key-up is held back until a frame has been presented after the present
// that dispatched its key-down, however short the tap. What comes after a held key-up for that key
// waits behind it, in order.
class KeyRouter {
 public:
  using Emit = std::function<void(bool down, short virtualKey)>;
  explicit KeyRouter(Emit emit) : emit_(std::move(emit)) {}

  void Down(int64_t source, short virtualKey);
  void Up(int64_t source, short virtualKey);
  // A source that disappears (an unplugged controller) lets go of everything it held.
  void ReleaseSource(int64_t sourceGroup, int64_t groupMask);
  // The device has presented a frame: the game has seen every key-down dispatched by the present
  // before, so the key-ups held back for them go out now.
  void FramePresented();
  // Whether what is passed on now waits for the next present to be dispatched (a device taking
  // input while its clock rests between frames) rather than being dispatched by the present
  // under way.
  void DispatchAtNextPresent(bool next) { nextPresent_ = next; }
  // No source holds a key and nothing is held back: the coming presents pass nothing on.
  bool Idle() const;

  static int64_t KeyboardSource(int scancode) { return static_cast<int64_t>(scancode); }
  // Controller sources carry the instance id in their upper bits, so one mask finds them all.
  static int64_t ControllerSource(int32_t id, int part) {
    return (static_cast<int64_t>(id) + 1) << 16 | part;
  }
  static constexpr int64_t kControllerMask = ~static_cast<int64_t>(0xFFFF);

 private:
  bool Held(short virtualKey) const;
  // Passes a game key's change on, or holds it back behind an unseen key-down.
  void Send(bool down, short virtualKey);
  Emit emit_;
  std::set<std::pair<int64_t, short>> held_;
  // Whether the key-down last passed on has not yet been seen by a frame.
  bool Unseen(int64_t dispatchedBy) const { return dispatchedBy >= presents_; }
  struct Waiting {
    int64_t downDispatchedBy = -1;  // the present that dispatches the key-down last passed on
    std::deque<bool> changes;       // held back, in order: true for a key-down
  };
  std::map<short, Waiting> waiting_;
  int64_t presents_ = 0;
  bool nextPresent_ = false;
};

// One stick axis as two opposite keys, with a dead zone and hysteresis: a direction goes down past
// kPress and up again only below kRelease, so a stick resting near the threshold does not chatter.
class StickAxis {
 public:
  static constexpr int kPress = 16000;  // about half way
  static constexpr int kRelease = 10000;

  // Feeds a new axis value; reports each transition through the callback, the old direction's
  // release before the new one's press.
  void Update(int value, const std::function<void(int direction, bool down)>& report);
  int Direction() const { return direction_; }  // -1, 0 or +1

 private:
  int direction_ = 0;
};

}  // namespace platform::live
