/*
 * Merges presses from several sources into one ordered stream of changes per game key. Down and Up
 * maintain held_ and hand changes to Send, which emits them or queues them in waiting_.
 * FramePresented advances the present count and drains the queues, so without it held-back key-ups
 * never go out. StickAxis separately turns axis values into direction changes.
 */
#include "platform/live/keys/key_router.h"

#include <vector>

namespace platform::live {

bool KeyRouter::Held(short virtualKey) const {
  for (const auto& [source, key] : held_) {
    if (key == virtualKey) {
      return true;
    }
  }
  return false;
}

bool KeyRouter::Idle() const {
  if (!held_.empty()) {
    return false;
  }
  for (const auto& [virtualKey, waiting] : waiting_) {
    if (!waiting.changes.empty()) {
      return false;
    }
  }
  return true;
}

void KeyRouter::Down(int64_t source, short virtualKey) {
  if (virtualKey == 0) {
    return;
  }
  held_.insert({source, virtualKey});
  Send(true, virtualKey);
}

void KeyRouter::Up(int64_t source, short virtualKey) {
  if (virtualKey == 0 || held_.erase({source, virtualKey}) == 0) {
    return;  // a key-up whose key-down we never passed on (Alt+Enter, F11) stays ours
  }
  // The pair is already erased, so this asks about the remaining sources only.
  if (!Held(virtualKey)) {
    Send(false, virtualKey);
  }
}

void KeyRouter::Send(bool down, short virtualKey) {
  Waiting& waiting = waiting_[virtualKey];
  // With presents_ at 5, a key-down is stamped 5, or 6 if nextPresent_ is set; its key-up then
  // waits until presents_ reaches 6 or 7.
  if (!waiting.changes.empty() || (!down && Unseen(waiting.downDispatchedBy))) {
    waiting.changes.push_back(down);
    return;
  }
  if (down) {
    waiting.downDispatchedBy = presents_ + (nextPresent_ ? 1 : 0);
  }
  emit_(down, virtualKey);
}

void KeyRouter::FramePresented() {
  ++presents_;
  for (auto& [virtualKey, waiting] : waiting_) {
    while (!waiting.changes.empty()) {
      bool down = waiting.changes.front();
      if (!down && Unseen(waiting.downDispatchedBy)) {
        break;  // its key-down is seen by the frame after the present that dispatches it
      }
      waiting.changes.pop_front();
      if (down) {
        // Once the first key-up may go, a queued up, down, up sends two changes now and the last
        // at the next present.
        waiting.downDispatchedBy = presents_;  // passed on within this present, dispatched by it
      }
      emit_(down, virtualKey);
    }
  }
}

void KeyRouter::ReleaseSource(int64_t sourceGroup, int64_t groupMask) {
  // Collected first, because Up erases from held_ and would invalidate the iterator of a loop over
  // it.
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
    // From rest 12000 gives 0, yet a held +1 survives it; -20000 while +1 is held gives -1 at
    // once.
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

}  // namespace platform::live
