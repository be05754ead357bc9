// The settings file's key lines, through the desktop's real settings loader and key map: the
// desktop's own keys (Escape, F11, F12) never get an action, a file with no usable key line keeps
// the default keys and buttons, and applying the same settings twice gives the same map.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_files.h"
#include "platform/live/settings/settings_store.h"
#include "platform/sdl/key_map.h"

namespace {

using platform::sdl::KeyMap;
using Settings = std::vector<platform::live::SettingLine>;
using Faults = std::vector<platform::live::SettingsFault>;

// Every key a map could hold: each scancode's key, the characters, and whatever the file names.
std::vector<SDL_Keycode> ProbeKeys(const Settings& settings) {
  std::vector<SDL_Keycode> keys;
  for (int code = 0; code < 128; ++code)
    keys.push_back(code);
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    keys.push_back(SDL_SCANCODE_TO_KEYCODE(scancode));
  for (const platform::live::SettingLine& line : settings) {
    const std::string& value = line.value;
    size_t start = 0;
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      keys.push_back(SDL_GetKeyFromName(value.substr(start, comma - start).c_str()));
      start = comma + 1;
    }
  }
  return keys;
}

bool SameMap(const KeyMap& a, const KeyMap& b, const std::vector<SDL_Keycode>& keys) {
  for (SDL_Keycode key : keys) {
    if (a.ForKey(key) != b.ForKey(key)) return false;
  }
  for (int button = 0; button < 256; ++button) {
    if (a.ForButton(Uint8(button)) != b.ForButton(Uint8(button))) return false;
  }
  return true;
}

// A line the key map takes: applied alone, it is said to be at fault in nothing.
bool Usable(const std::string& name, const std::string& value) {
  if (name.rfind("key.", 0) != 0 && name.rfind("pad.", 0) != 0) return false;
  KeyMap alone;
  Faults faults;
  alone.Apply({{name, value, 1}}, &faults);
  return faults.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchDirectory() + "/keys.txt";
  fuzz::WriteWholeFile(path, data, size);
  const Settings settings = platform::live::SettingsStore(path).Read().settings;
  const std::vector<SDL_Keycode> keys = ProbeKeys(settings);
  KeyMap once;
  Faults said;
  once.Apply(settings, &said);
  for (SDL_Keycode desktop : {SDLK_ESCAPE, SDLK_F11, SDLK_F12}) {
    if (once.ForKey(desktop) != 0) __builtin_trap();
  }
  bool anyUsable = false;
  for (const platform::live::SettingLine& line : settings)
    anyUsable = anyUsable || Usable(line.key, line.value);
  if (!anyUsable && !SameMap(once, KeyMap(), keys)) __builtin_trap();
  KeyMap twice;
  twice.Apply(settings, &said);
  twice.Apply(settings, &said);
  if (!SameMap(once, twice, keys)) __builtin_trap();
  return 0;
}
