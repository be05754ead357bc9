/*
 * Keeps two lookup tables, one from host keys and one from controller buttons, to the game's key
 * codes. The constructor fills both with the defaults, Apply edits them from the settings lines,
 * and ForKey and ForButton read them. Apply first gathers the valid lines by action and touches
 * the tables after the last line is checked. It edits whatever the tables hold at that moment, so
 * a second call builds on the first.
 */
#include "platform/sdl/key_map.h"

#include "platform/device.h"
#include "platform/sdl/input.h"

namespace platform::sdl {

namespace {

struct Action {
  const char* name;
  short virtualKey;
};

const Action kActions[] = {
    {"up", kVkUp}, {"down", kVkDown}, {"left", kVkLeft}, {"right", kVkRight},
    {"a", kVkA},   {"b", kVkB},       {"start", kVkStart},
};

// Each key listed here needs its own case in VirtualKeyForKey, since the constructor stores the
// result without testing it for 0.
const SDL_Keycode kDefaultKeys[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_a,
                                    SDLK_b,  SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty pieces are kept: "Return,,Space" gives three names, the middle one empty, and an empty
// value gives one empty name. Apply faults an empty name, so a stray comma rejects its line.
std::vector<std::string> Names(const std::string& value) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    names.push_back(Trimmed(value.substr(start, comma - start)));
    start = comma + 1;
  }
  return names;
}

const Action* FindAction(const std::string& name) {
  for (const Action& action : kActions) {
    if (name == action.name) return &action;
  }
  return nullptr;
}

// Escape, F11 and F12 close the window, switch full screen and save a screenshot on every screen.
bool IsDesktopKey(SDL_Keycode key) { return key == SDLK_ESCAPE || key == SDLK_F11 || key == SDLK_F12; }

}  // namespace

KeyMap::KeyMap() {
  for (SDL_Keycode key : kDefaultKeys) keys_[key] = VirtualKeyForKey(key);
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    if (short virtualKey = VirtualKeyForButton(static_cast<Uint8>(button))) {
      buttons_[static_cast<Uint8>(button)] = virtualKey;
    }
  }
}

void KeyMap::Apply(const std::vector<live::SettingLine>& settings,
                   std::vector<live::SettingsFault>* faults) {
  std::map<short, std::vector<SDL_Keycode>> keys;  // by action, as the settings bind them
  std::map<short, std::vector<Uint8>> buttons;
  for (const live::SettingLine& entry : settings) {
    const std::string& setting = entry.key;
    const std::string& value = entry.value;
    auto fault = [&](const std::string& text) { faults->push_back({entry.line, text}); };
    const bool isKey = setting.rfind("key.", 0) == 0;
    const bool isPad = setting.rfind("pad.", 0) == 0;
    if (!isKey && !isPad) continue;
    const std::string line = setting + "=" + value;
    // Both prefixes are four characters long, so one substr serves either: "key.start" and
    // "pad.start" both leave "start".
    const Action* action = FindAction(setting.substr(4));
    if (action == nullptr) {
      fault("'" + line + "': no such action; the actions are up, down, left, right, a, b and start");
      continue;
    }
    std::vector<SDL_Keycode> lineKeys;
    std::vector<Uint8> lineButtons;
    // One bad name rejects the line, but the loop runs on so that each bad name gets its own
    // fault.
    bool sound = true;
    for (const std::string& name : Names(value)) {
      if (isKey) {
        const SDL_Keycode key = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
        if (key == SDLK_UNKNOWN) {
          fault("'" + line + "': '" + name + "' is not a key name SDL knows (such as Up, W, Return, Space)");
          sound = false;
        } else if (IsDesktopKey(key)) {
          fault("'" + line + "': " + name + " is the desktop's own key (Escape, F11, F12)");
          sound = false;
        } else {
          lineKeys.push_back(key);
        }
      } else {
        const SDL_GameControllerButton button =
            name.empty() ? SDL_CONTROLLER_BUTTON_INVALID : SDL_GameControllerGetButtonFromString(name.c_str());
        if (button == SDL_CONTROLLER_BUTTON_INVALID) {
          fault("'" + line + "': '" + name +
                            "' is not a gamepad button name SDL knows (such as a, b, x, y, start, dpup)");
          sound = false;
        } else {
          lineButtons.push_back(static_cast<Uint8>(button));
        }
      }
    }
    if (!sound) continue;  // the whole line is left out, so that the defaults stay
    if (isKey) {
      keys[action->virtualKey] = lineKeys;
    } else {
      buttons[action->virtualKey] = lineButtons;
    }
  }
  // A rebound action loses its defaults; a key or button bound in the settings wins over a default.
  for (auto it = keys_.begin(); it != keys_.end();) {
    // With key.start=W, Return, keypad Enter and Space all go here before W is added below.
    // Gamepad buttons for Start stay, as they have their own table.
    it = keys.count(it->second) != 0 ? keys_.erase(it) : std::next(it);
  }
  for (auto it = buttons_.begin(); it != buttons_.end();) {
    it = buttons.count(it->second) != 0 ? buttons_.erase(it) : std::next(it);
  }
  // Actions come in ascending order of their codes, not file order, so a key listed under two
  // actions ends up with the higher code. With key.a=Up alone, Up moves to A and the up action is
  // left without a key.
  for (const auto& [virtualKey, list] : keys) {
    for (SDL_Keycode key : list) keys_[key] = virtualKey;
  }
  for (const auto& [virtualKey, list] : buttons) {
    for (Uint8 button : list) buttons_[button] = virtualKey;
  }
}

short KeyMap::ForKey(SDL_Keycode key) const {
  auto found = keys_.find(key);
  return found == keys_.end() ? 0 : found->second;
}

short KeyMap::ForButton(Uint8 button) const {
  auto found = buttons_.find(button);
  return found == buttons_.end() ? 0 : found->second;
}

}  // namespace platform::sdl
