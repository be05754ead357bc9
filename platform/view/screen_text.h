// The screen in words, for a screen reader: what the page says the canvas shows, and what it
// announces when that changes.
#pragma once

#include <string>

#include "platform/view/game_view.h"

namespace platform::view {

struct ScreenText {
  std::string label;  // all the screen shows, the play clock included
  std::string live;   // the same without the clock, which would be announced every second
};

ScreenText DescribeScreen(const GameView& view);

}  // namespace platform::view
