// A virtual gamepad (SDL's virtual joystick) drives the real game through the controller path:
// plugged in while the game runs, its buttons and stick move through the screens, and unplugging
// it releases what it held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "shell/keys.h"
#include "tests/platform/sdl/game_child.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/platform/sdl/sdl_env.h"
#include "tests/platform/sdl/sdl_events.h"
#include "tests/support/pack_root.h"

namespace {

// The pad as the test holds it: attached, opened and set through SDL's virtual joystick calls.
struct VirtualPad {
  int deviceIndex = -1;
  SDL_Joystick* joystick = nullptr;

  bool Attach() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "RazezAde test pad";
    deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    joystick = deviceIndex < 0 ? nullptr : SDL_JoystickOpen(deviceIndex);
    return joystick != nullptr;
  }
  void Detach() {
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis axis, int value) {
    SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value));
  }
};

// A button held across several frames, as a player holds it: a tap inside one frame is lost.
ChildStep Press(VirtualPad* pad, SDL_GameControllerButton button, const char* name) {
  return ChildStep{std::string("press ") + name, [pad, button](int, int n) {
                     if (n == 0) pad->Button(button, true);
                     if (n == 4) pad->Button(button, false);
                     return n >= 5;
                   }};
}

ChildStep WaitFor(const char* name, std::function<bool()> condition) {
  return ChildStep{name, [condition](int, int) { return condition(); }, 150};
}

// The game in a child on a private session and a game root, muted, on SDL's dummy video driver
// (set before SDL starts), with a virtual pad to plug in.
class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeGameRoot(dir.Path() + "/root")) << "the default pack has not been built";
    UsePrivateSession(dir.Path());
    options.root = dir.Path() + "/root";
    options.mute = true;
  }
  // The child's run, which must end by itself with 0.
  void Run(const StepMaker& steps) {
    ChildResult result = RunGameInChild(options, steps, dir.Path() + "/child.log");
    ASSERT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.code, 0) << result.log;
  }

  TempDir dir;
  // Without a window manager nothing has the focus; the pad must still be heard.
  rz_test::ScopedEnv env{
      rz_test::EnvValues{{"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"}, rz_test::DummyVideo()[0]}};
  platform::sdl::DesktopOptions options;
  VirtualPad pad;
};

TEST_F(Gamepad, VirtualPadDrivesTheGame) {
  int listTop = 0;
  int selectorX = 0;
  auto steps = [&](platform::sdl::SdlDevice&) {
    return std::vector<ChildStep>{
        WaitFor("title screen", [] { return CurrentScreen == ScreenTitle; }),
        {"plug the pad in", [&](int, int) { return pad.Attach(); }},
        {"let it settle", [](int, int n) { return n >= 5; }},
        Press(&pad, SDL_CONTROLLER_BUTTON_B, "B"),
        WaitFor("level select", [&] {
          listTop = LevelListTop;
          return CurrentScreen == ScreenLevelSelect;
        }),
        {"stick down and back", [&](int, int n) {
           if (n == 0) pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
           if (n == 4) pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
           return n >= 5;
         }},
        WaitFor("the list moved", [&] { return LevelListTop != listTop; }),
        Press(&pad, SDL_CONTROLLER_BUTTON_START, "Start"),
        WaitFor("play screen", [&] {
          selectorX = Selector.x;
          return CurrentScreen == ScreenPlay;
        }),
        {"D-pad right held", [&](int, int n) {
           if (n == 0) pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
           if (n == 8) pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
           return n >= 10 && IsHeld(KeyRight) == 0;
         }},
        WaitFor("the selector moved right", [&] { return Selector.x > selectorX; }),
        {"stick left held", [&](int, int n) {
           if (n == 0) pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
           return n >= 3 && IsHeld(KeyLeft) != 0;
         }},
        {"unplug while held", [&](int, int) {
           pad.Detach();
           return true;
         }},
        WaitFor("left released by the unplug", [] { return IsHeld(KeyLeft) == 0; }),
        {"plug it in again", [&](int, int) { return pad.Attach(); }},
        {"let it settle", [](int, int n) { return n >= 5; }},
        Press(&pad, SDL_CONTROLLER_BUTTON_A, "A"),
        WaitFor("help screen", [] { return CurrentScreen == ScreenHelp; }),
        Press(&pad, SDL_CONTROLLER_BUTTON_B, "B"),
        WaitFor("back to play", [] { return CurrentScreen == ScreenPlay; }),
        Press(&pad, SDL_CONTROLLER_BUTTON_B, "B"),
        WaitFor("back to the title", [] { return CurrentScreen == ScreenTitle; }),
        {"A to quit", [&](int, int) {
           pad.Button(SDL_CONTROLLER_BUTTON_A, true);  // the game ends before it goes up
           return true;
         }},
    };
  };
  Run(steps);
}

// A key held across several frames, sent as SDL sends the keyboard's events.
ChildStep PressKey(SDL_Keycode key, SDL_Scancode scancode, const char* name) {
  return ChildStep{std::string("press ") + name, [key, scancode](int, int n) {
                     if (n == 0 || n == 4) rz_test::PushSdlKey(key, n == 0, scancode);
                     return n >= 5;
                   }};
}

TEST_F(Gamepad, ThePlayersKeysAndButtonsFromTheSettingsFile) {
  std::filesystem::create_directories(dir.Path() + "/config/razezade");
  std::ofstream(dir.Path() + "/config/razezade/settings.txt")
      << "pad.b=x\nkey.start=W\nkey.a=Nowhere\n";
  auto steps = [&](platform::sdl::SdlDevice&) {
    return std::vector<ChildStep>{
        WaitFor("title screen", [] { return CurrentScreen == ScreenTitle; }),
        {"plug the pad in", [&](int, int) { return pad.Attach(); }},
        {"let it settle", [](int, int n) { return n >= 5; }},
        Press(&pad, SDL_CONTROLLER_BUTTON_B, "B, no longer B"),
        {"still the title", [](int, int n) { return n >= 10 && CurrentScreen == ScreenTitle; }},
        Press(&pad, SDL_CONTROLLER_BUTTON_X, "X, now B"),
        WaitFor("level select", [] { return CurrentScreen == ScreenLevelSelect; }),
        PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN, "Return, no longer Start"),
        {"still the list", [](int, int n) { return n >= 10 && CurrentScreen == ScreenLevelSelect; }},
        PressKey(SDLK_w, SDL_SCANCODE_W, "W, now Start"),
        WaitFor("play screen", [] { return CurrentScreen == ScreenPlay; }),
        Press(&pad, SDL_CONTROLLER_BUTTON_X, "X, now B"),
        WaitFor("back to the title", [] { return CurrentScreen == ScreenTitle; }),
        {"A to quit, its line faulty and left out", [&](int, int) {
           pad.Button(SDL_CONTROLLER_BUTTON_A, true);
           return true;
         }},
    };
  };
  Run(steps);
}

}  // namespace
