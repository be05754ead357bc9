// GAPI, the game display and input library, over the device's display memory and key list.
#include "platform/core/core_state.h"
#include "platform/device.h"

using namespace platform::core;

namespace platform {

// Puts the display calls on top of the current device and turns its results into the return values
// callers expect. CoreState().displayOpen ties the calls together: GXOpenDisplay sets it, and
// until then GXBeginDraw returns null while GXEndDraw and GXCloseDisplay return 0 without reaching
// the device. The display properties and the key list can be read at any time, open or not.
GXKeyList DefaultKeyList() {
  GXKeyList keys{};
  keys.vkUp = kVkUp;
  keys.ptUp = POINT{88, 170};
  keys.vkDown = kVkDown;
  keys.ptDown = POINT{88, 210};
  keys.vkLeft = kVkLeft;
  keys.ptLeft = POINT{68, 190};
  keys.vkRight = kVkRight;
  keys.ptRight = POINT{108, 190};
  keys.vkA = kVkA;
  keys.ptA = POINT{20, 200};
  keys.vkB = kVkB;
  keys.ptB = POINT{156, 200};
  keys.vkC = kVkC;
  keys.ptC = POINT{20, 170};
  keys.vkStart = kVkStart;
  keys.ptStart = POINT{88, 190};
  return keys;
}

}  // namespace platform

int GXOpenDisplay(HWND window, DWORD /*flags*/) {
  bool opened = platform::CurrentDevice()->OpenDisplay(window);
  // A further open that fails leaves an already open display marked open, though the caller still
  // gets 0.
  CoreState().displayOpen = CoreState().displayOpen || opened;
  return opened ? 1 : 0;
}

int GXCloseDisplay() {
  if (!CoreState().displayOpen) {
    return 0;
  }
  // With the flag cleared, a second close returns 0 and does not reach the device.
  CoreState().displayOpen = false;
  platform::CurrentDevice()->CloseDisplay();
  return 1;
}

void* GXBeginDraw() {
  if (!CoreState().displayOpen) {
    return nullptr;
  }
  return platform::CurrentDevice()->BeginDraw();
}

int GXEndDraw() {
  if (!CoreState().displayOpen) {
    return 0;
  }
  platform::CurrentDevice()->EndDraw();
  return 1;
}

GXDisplayProperties GXGetDisplayProperties() {
  platform::DisplayMemory display = platform::CurrentDevice()->Display();
  GXDisplayProperties properties{};
  properties.cxWidth = display.width;
  properties.cyHeight = display.height;
  properties.cbxPitch = display.xPitch;
  properties.cbyPitch = display.yPitch;
  properties.cBPP = display.bitsPerPixel;
  properties.ffFormat = display.format;
  return properties;
}

int GXOpenInput() { return 1; }

GXKeyList GXGetDefaultKeys(int /*options*/) { return platform::DefaultKeyList(); }
