/*
 * Turns one copy of the game's state into words, choosing by screen and, on the play screen, by
 * outcome. Label and live text are the same everywhere except in a level still being played, where
 * the live text leaves out the seconds. Nothing is kept between calls, so equal views give equal
 * words.
 */
#include "platform/view/screen_text.h"

namespace platform::view {

namespace {

// Exactly 1 takes the singular, so 0 reads "0 flips".
std::string Count(int32_t value, const char* one, const char* many) {
  return std::to_string(value) + " " + (value == 1 ? one : many);
}

// Players count levels from 1; the game counts from 0.
std::string LevelName(int32_t level) { return "Level " + std::to_string(level + 1); }

}  // namespace

ScreenText DescribeScreen(const GameView& view) {
  switch (view.screen) {
    case Shown::Title: {
      const std::string text = "RazezAde, a puzzle of lights. B plays, A quits.";
      return {text, text};
    }
    case Shown::LevelSelect: {
      std::string text = "Level select. " + LevelName(view.chosenLevel) + " of " +
                         std::to_string(view.levelsShown) + ": ";
      text += view.chosenBest.any ? "best " + Count(view.chosenBest.seconds, "second", "seconds") +
                                        ", " + Count(view.chosenBest.flips, "flip", "flips") + "."
                                  : "no record yet.";
      return {text, text};
    }
    case Shown::Help: {
      const std::string text = "Help. A or B returns to the level.";
      return {text, text};
    }
    // Play leaves the switch instead of returning, as its words also depend on the outcome tested
    // below.
    case Shown::Play:
      break;
  }
  const std::string level = LevelName(view.level);
  const std::string seconds = Count(view.seconds, "second", "seconds");
  const std::string flips = Count(view.flips, "flip", "flips");
  if (view.outcome == Outcome::GameOver) {
    const std::string text = level + ": game over. Try again.";
    return {text, text};
  }
  if (view.outcome == Outcome::Solved) {
    std::string text = level + " solved in " + seconds + " with " + flips + ".";
    // Both flags are tested together first, or a solve that set both would be credited with its
    // time alone.
    if (view.bestTime && view.bestFlips) {
      text += " Best time and fewest flips!";
    } else if (view.bestTime) {
      text += " Best time!";
    } else if (view.bestFlips) {
      text += " Fewest flips!";
    }
    return {text, text};
  }
  const std::string lights = Count(view.lightsOn, "light", "lights") + " on.";
  // Level 2 after 42 seconds, 1 flip and 5 lights gives "Level 3: 42 seconds, 1 flip, 5 lights
  // on." and, live, "Level 3: 1 flip, 5 lights on."
  return {level + ": " + seconds + ", " + flips + ", " + lights,
          level + ": " + flips + ", " + lights};
}

}  // namespace platform::view
