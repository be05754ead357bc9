// The player's keys from the settings file: defaults as the default key list, rebinding per
// action, and lines that cannot be used said and left out.
#include "platform/sdl/key_map.h"

#include <gtest/gtest.h>

#include "platform/device.h"

namespace {

using platform::sdl::KeyMap;
using platform::kVkA;
using platform::kVkB;
using platform::kVkDown;
using platform::kVkLeft;
using platform::kVkRight;
using platform::kVkStart;
using platform::kVkUp;

// An expected value of 0 means the key is bound to nothing.
struct KeyCase {
  SDL_Keycode key;
  short expected;
};

struct MapCase {
  const char* name;
  // Only key and value are given; the loop below numbers the lines by their place here, so moving
  // an entry changes the line number its fault must carry.
  std::vector<std::pair<std::string, std::string>> settings;  // lines 1, 2, ...
  std::vector<KeyCase> keys;
  std::vector<std::pair<Uint8, short>> buttons;
  // An empty list demands that no fault is reported at all, since the counts are compared before
  // the texts.
  std::vector<std::string> faults;  // a part of each fault's text, in order
};

TEST(KeyMap, SettingsRebindActionsAndBadLinesAreSaidAndLeftOut) {
  // A binding replaces its action's whole key list: with key.start naming Return, Keypad Enter and
  // Left Shift, Space drops to 0. A line with one unusable name is left out entirely: "S," has an
  // empty name after the comma, so S stays 0 and the Down arrow still works. When two lines bind
  // one action they do not add up: after J and then K for key.a, only K gives kVkA.
  const MapCase cases[] = {
      {"defaults",
       {},
       {{SDLK_UP, kVkUp}, {SDLK_DOWN, kVkDown}, {SDLK_LEFT, kVkLeft}, {SDLK_RIGHT, kVkRight},
        {SDLK_a, kVkA}, {SDLK_b, kVkB}, {SDLK_RETURN, kVkStart}, {SDLK_KP_ENTER, kVkStart},
        {SDLK_SPACE, kVkStart}, {SDLK_w, 0}, {SDLK_ESCAPE, 0}},
       {{SDL_CONTROLLER_BUTTON_DPAD_UP, kVkUp}, {SDL_CONTROLLER_BUTTON_A, kVkA},
        {SDL_CONTROLLER_BUTTON_B, kVkB}, {SDL_CONTROLLER_BUTTON_START, kVkStart},
        {SDL_CONTROLLER_BUTTON_X, 0}},
       {}},
      {"WASD and a second Start, other settings passed over",
       {{"key.up", "W"}, {"key.left", "a"}, {"key.down", "S"}, {"key.right", "D"},
        {"key.a", "J"}, {"key.start", "Return, Keypad Enter,Left Shift"},
        {"Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", "0"}},
       // A bound in the settings wins over A's default; the rebound actions lose theirs.
       {{SDLK_w, kVkUp}, {SDLK_a, kVkLeft}, {SDLK_s, kVkDown}, {SDLK_d, kVkRight}, {SDLK_j, kVkA},
        {SDLK_UP, 0}, {SDLK_LEFT, 0}, {SDLK_SPACE, 0}, {SDLK_RETURN, kVkStart},
        {SDLK_KP_ENTER, kVkStart}, {SDLK_LSHIFT, kVkStart}, {SDLK_b, kVkB}},
       {{SDL_CONTROLLER_BUTTON_A, kVkA}},
       {}},
      {"gamepad buttons",
       {{"pad.a", "x"}, {"pad.start", "start,back"}},
       {{SDLK_a, kVkA}},
       {{SDL_CONTROLLER_BUTTON_X, kVkA}, {SDL_CONTROLLER_BUTTON_A, 0},
        {SDL_CONTROLLER_BUTTON_BACK, kVkStart}, {SDL_CONTROLLER_BUTTON_START, kVkStart},
        {SDL_CONTROLLER_BUTTON_B, kVkB}},
       {}},
      {"bad lines keep the defaults",
       {{"key.jump", "Space"}, {"key.up", "Nowhere"}, {"key.down", "S,"}, {"key.a", "Escape"},
        {"key.b", "F11"}, {"pad.b", "trigger"}, {"key.left", ""}},
       {{SDLK_UP, kVkUp}, {SDLK_DOWN, kVkDown}, {SDLK_s, 0}, {SDLK_a, kVkA}, {SDLK_b, kVkB},
        {SDLK_ESCAPE, 0}, {SDLK_LEFT, kVkLeft}},
       {{SDL_CONTROLLER_BUTTON_B, kVkB}},
       // In the file's order.
       {"1 'key.jump=Space': no such action",
        "2 'key.up=Nowhere': 'Nowhere' is not a key name",
        "3 'key.down=S,': '' is not a key name",
        "4 'key.a=Escape': Escape is the desktop's own key",
        "5 'key.b=F11': F11 is the desktop's own key",
        "6 'pad.b=trigger': 'trigger' is not a gamepad button name",
        "7 'key.left=': '' is not a key name"}},
      {"a later line of an action wins",
       {{"key.a", "J"}, {"key.a", "K"}},
       {{SDLK_j, 0}, {SDLK_k, kVkA}, {SDLK_a, 0}},
       {},
       {}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case starts from the defaults, so no binding carries over from the case
    // before.
    KeyMap map;
    std::vector<platform::live::SettingLine> lines;
    for (const auto& [key, value] : c.settings) {
      lines.push_back({key, value, static_cast<int>(lines.size()) + 1});
    }
    std::vector<platform::live::SettingsFault> faults;
    map.Apply(lines, &faults);
    for (const KeyCase& k : c.keys) {
      EXPECT_EQ(map.ForKey(k.key), k.expected) << SDL_GetKeyName(k.key);
    }
    for (const auto& [button, expected] : c.buttons) {
      // The button is a Uint8, which a stream would print as a character; int makes the failure
      // message show its number.
      EXPECT_EQ(map.ForButton(button), expected) << int{button};
    }
    // This must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(faults.size(), c.faults.size()) << (faults.empty() ? "" : faults[0].text);
    for (size_t i = 0; i < faults.size(); ++i) {
      // Putting the line number in front lets one search check number and text together, as in "3
      // 'key.down=S,'".
      const std::string said = std::to_string(faults[i].line) + " " + faults[i].text;
      EXPECT_NE(said.find(c.faults[i]), std::string::npos) << said;
    }
  }
}

}  // namespace
