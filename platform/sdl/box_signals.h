// SDL shows a message box from a process of its own that it forks and waits for, with the game's
// own thread blocked meanwhile: SIGTERM and SIGINT would only queue a quit that no one reads until
// the player closes the box, and a game killed meanwhile would leave the box on the screen. While
// a box is up, those signals close the box's process at once (and are then handed on, so the game
// ends as it does on a quit at any other moment), and the box's process dies with the game.
#pragma once

namespace platform::sdl {

class BoxSignals {
 public:
  BoxSignals();
  ~BoxSignals();  // SDL's own handlers back, and a signal that came meanwhile raised again
  // Whether a signal has closed a box: the boxes still waiting are then not shown.
  static bool Interrupted();
  BoxSignals(const BoxSignals&) = delete;
  BoxSignals& operator=(const BoxSignals&) = delete;
};

}  // namespace platform::sdl
