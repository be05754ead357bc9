// The player's keys: which host keys and gamepad buttons stand for up, down, left, right, A, B
// and Start. The defaults are the device's default key list; the settings file may rebind any of
// them with lines such as
//   key.start=Return,Space       any SDL key names, separated by commas
//   pad.a=x                      any SDL game controller button names
// A line for an action replaces that action's defaults. A line that names no action, or no key or
// button SDL knows, or one of the desktop's own keys, is a fault: it is said and left out.
#pragma once

#include <SDL.h>

#include "platform/live/settings/settings_store.h"

#include <map>
#include <string>
#include <vector>

namespace platform::sdl {

class KeyMap {
 public:
  KeyMap();  // the default key list

  // Applies the key lines among the settings, in file order ("key.ACTION" and "pad.ACTION"; every
  // other setting is passed over; a later line of an action wins). Each fault is added to
  // *faults, with its line number, as a sentence quoting the line.
  void Apply(const std::vector<live::SettingLine>& settings, std::vector<live::SettingsFault>* faults);

  // The default key list's code for a host key or a controller button; 0 when it stands for none.
  short ForKey(SDL_Keycode key) const;
  short ForButton(Uint8 button) const;

 private:
  std::map<SDL_Keycode, short> keys_;
  std::map<Uint8, short> buttons_;
};

}  // namespace platform::sdl
