// What the desktop tells the player. Every line once, on stderr; what a player must know also in a
// message box of its own that leads with the headline. Before the game has a window a box shows at
// once; once it has one, at the next look at events, over that window so that full screen cannot
// hide it. The settings file's faults are boxed once for the file as it is, remembered in the
// player's state folder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/live/settings/settings_store.h"

namespace platform::sdl {

class Notices {
 public:
  // When set, a box's text comes here instead of the screen (tests).
  std::function<void(const std::string& text)> onMessageBox;

  // `line` on stderr, unless it was said before.
  void Warn(const std::string& line);
  // `line` on stderr and a box of `headline` with `details` after it, once for the line.
  void Tell(const std::string& line, const std::string& title, const std::string& headline,
            const std::string& details);
  // Each fault of the settings file at `path` on stderr, and one box for them all, unless the
  // player has seen this box for the file as it is now.
  void TellSettingsFaults(const std::string& path, const live::SettingsFile& file);

  // The game has its window: boxes wait for the next look at events and show over it.
  void GameWindowOpened(Uint32 windowId);
  // Shows the boxes that wait; none on a display that shows nothing (SDL's dummy driver) or none.
  void ShowWaitingBoxes();
  bool BoxesWait() const { return !boxes_.empty(); }

 private:
  struct Box {
    std::string title;
    std::string text;
  };
  std::map<std::string, bool> said_;
  std::vector<Box> boxes_;    // message boxes still to show
  bool gameRunning_ = false;  // the game has a window: boxes wait for the next events
  Uint32 gameWindow_ = 0;
};

}  // namespace platform::sdl
