/*
 * Checks how desktop input becomes the game's virtual keys, without a window or a real pad. The
 * first test covers the default tables from keys and buttons to virtual keys. The next two feed a
 * KeyRouter with presses from several sources and compare what it passes on, collected as text by
 * Recorded. The last one sends stick positions through a StickAxis and checks when a direction
 * goes down or up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/sdl/input.h"

namespace {

using platform::live::KeyRouter;
using platform::live::StickAxis;

TEST(DesktopKeys, DefaultKeyListOnKeyboardAndPad) {
  struct Case {
    SDL_Keycode key;
    short expected;
  };
  // Several keys may share one virtual key, as Return, keypad Enter and Space do for Start; 0
  // means the key is not in the list.
  const Case keys[] = {
      {SDLK_UP, platform::kVkUp},       {SDLK_DOWN, platform::kVkDown},
      {SDLK_LEFT, platform::kVkLeft},   {SDLK_RIGHT, platform::kVkRight},
      {SDLK_a, platform::kVkA},         {SDLK_b, platform::kVkB},
      {SDLK_RETURN, platform::kVkStart}, {SDLK_KP_ENTER, platform::kVkStart},
      {SDLK_SPACE, platform::kVkStart}, {SDLK_c, 0},
      {SDLK_ESCAPE, 0},                 {SDLK_F12, 0},
  };
  for (const Case& c : keys) {
    EXPECT_EQ(platform::sdl::VirtualKeyForKey(c.key), c.expected) << SDL_GetKeyName(c.key);
  }
  struct ButtonCase {
    Uint8 button;
    short expected;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, platform::kVkUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, platform::kVkDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, platform::kVkLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, platform::kVkRight},
      {SDL_CONTROLLER_BUTTON_A, platform::kVkA},
      {SDL_CONTROLLER_BUTTON_B, platform::kVkB},
      {SDL_CONTROLLER_BUTTON_START, platform::kVkStart},
      {SDL_CONTROLLER_BUTTON_X, 0},
      {SDL_CONTROLLER_BUTTON_BACK, 0},
  };
  for (const ButtonCase& c : buttons) {
    EXPECT_EQ(platform::sdl::VirtualKeyForButton(c.button), c.expected) << int{c.button};
  }
}

struct Recorded {
  std::vector<std::string> events;
  // The callback keeps a pointer to this object, so a Recorded must stay in place and outlive the
  // router's use of it; the tests declare it before the router.
  KeyRouter::Emit Emit() {
    return [this](bool down, short key) {
      events.push_back((down ? "down " : "up ") + std::to_string(key));
    };
  }
};

TEST(DesktopKeys, KeyGoesUpWhenTheLastSourceHoldingItLetsGo) {
  Recorded recorded;
  KeyRouter router(recorded.Emit());
  // Sources are told apart by scancode, which lets the router see Return and Space as two holders
  // of the same Start key.
  const int64_t enter = KeyRouter::KeyboardSource(SDL_SCANCODE_RETURN);
  const int64_t space = KeyRouter::KeyboardSource(SDL_SCANCODE_SPACE);
  router.Down(enter, platform::kVkStart);
  router.Down(enter, platform::kVkStart);  // key repeat goes through
  router.Down(space, platform::kVkStart);
  router.Up(enter, platform::kVkStart);    // Space still holds Start
  router.FramePresented();                 // the game has seen Start down
  router.Up(space, platform::kVkStart);
  router.Up(space, platform::kVkStart);    // nothing held any more
  router.Up(KeyRouter::KeyboardSource(SDL_SCANCODE_A), platform::kVkA);  // never went down
  router.Down(enter, 0);                   // keys outside the list are not passed on
  // Both Return presses and the Space press come through as downs. The single up belongs to the
  // first release of Space, when no holder is left; the calls after it add nothing.
  std::vector<std::string> expected = {"down 13", "down 13", "down 13", "up 13"};
  EXPECT_EQ(recorded.events, expected);
}

TEST(DesktopKeys, UnpluggedControllerReleasesWhatItHeld) {
  Recorded recorded;
  KeyRouter router(recorded.Emit());
  router.Down(KeyRouter::ControllerSource(3, 1), platform::kVkA);
  router.Down(KeyRouter::ControllerSource(3, 0x100), platform::kVkLeft);
  router.Down(KeyRouter::ControllerSource(4, 1), platform::kVkB);  // another pad
  router.Down(KeyRouter::KeyboardSource(SDL_SCANCODE_LEFT), platform::kVkLeft);
  router.FramePresented();
  // Dropping the four presses leaves only what the release itself emits.
  recorded.events.clear();
  // With the mask, one call matches both controls of pad 3, 1 and 0x100, whatever the control
  // number, while pad 4 does not match.
  router.ReleaseSource(KeyRouter::ControllerSource(3, 0), KeyRouter::kControllerMask);
  // A goes up; Left stays down, the keyboard holds it; pad 4's B stays down.
  std::vector<std::string> expected = {"up 65"};
  EXPECT_EQ(recorded.events, expected);
}

TEST(DesktopKeys, StickHasDeadZoneAndHysteresis) {
  struct Step {
    int value;
    const char* transitions;
  };
  // The steps build on each other, since one axis keeps its state through the whole list: 15000
  // gives nothing here only because the step before let the direction go. A press needs more than
  // 16000, a release less than 10000, and the same bounds hold on the negative side.
  const Step steps[] = {
      {5000, ""},
      {16000, ""},                  // the threshold itself is not past it
      {16001, "+down "},
      {12000, ""},                  // between release and press: stays down
      {10000, ""},                  // the release bound itself still holds it
      {9999, "+up "},
      {15000, ""},                  // not past the press threshold again
      {32767, "+down "},
      {-32768, "+up -down "},       // thrown to the other side
      {-9000, "-up "},
      {0, ""},
  };
  StickAxis axis;
  for (const Step& step : steps) {
    std::string seen;
    axis.Update(step.value, [&](int direction, bool down) {
      // Each transition ends in a space, so a jump across the centre reads "+up -down " and also
      // proves that the old side is released before the new one is pressed.
      seen += std::string(direction > 0 ? "+" : "-") + (down ? "down " : "up ");
    });
    EXPECT_EQ(seen, step.transitions) << "value " << step.value;
  }
  EXPECT_EQ(axis.Direction(), 0);
}

}  // namespace
