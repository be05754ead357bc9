// The page's start-up code: builds the web device and calls the game's entry function as the
// device's own start-up code would, then tells the page how the game ended.
#include <emscripten.h>
#include <sys/stat.h>

#include "platform/device.h"
#include "platform/web/web_device.h"

// clang-format off
EM_JS(void, rz_page_ended, (int otherCopy), { Module.page.ended(otherCopy !== 0); });
// clang-format on

// The page's touch buttons, in the order the page numbers them.
extern "C" EMSCRIPTEN_KEEPALIVE void rz_touch(int button, int down) {
  static const short kKeys[] = {platform::kVkUp,    platform::kVkDown, platform::kVkLeft,
                                platform::kVkRight, platform::kVkA,    platform::kVkB,
                                platform::kVkStart};
  platform::web::WebDevice* device = platform::web::RunningDevice();
  if (device == nullptr || button < 0 ||
      button >= static_cast<int>(sizeof kKeys / sizeof kKeys[0])) {
    return;
  }
  device->Queue(platform::web::WebDevice::TouchSource(button), kKeys[button], down != 0);
}

// A finger on the screen itself, in the screen's pixels: a tap, or a swipe (0 up, 1 down, 2 left,
// 3 right).
extern "C" EMSCRIPTEN_KEEPALIVE void rz_screen_tap(int x, int y) {
  if (platform::web::WebDevice* device = platform::web::RunningDevice()) {
    device->QueueScreenTouch({platform::web::ScreenTouch::Kind::Tap, x, y});
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void rz_screen_swipe(int direction) {
  platform::web::WebDevice* device = platform::web::RunningDevice();
  if (device != nullptr && direction >= 0 && direction < 4) {
    device->QueueScreenTouch({platform::web::ScreenTouch::Kind::Swipe, direction, 0});
  }
}

// The page's grid and list: a board cell or a level named, played as a tap on it; and the whole
// screen read out.
extern "C" EMSCRIPTEN_KEEPALIVE void rz_activate_cell(int column, int row) {
  if (platform::web::WebDevice* device = platform::web::RunningDevice()) {
    device->QueueScreenTouch({platform::web::ScreenTouch::Kind::Cell, column, row});
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void rz_choose_level(int level) {
  if (platform::web::WebDevice* device = platform::web::RunningDevice()) {
    device->QueueScreenTouch({platform::web::ScreenTouch::Kind::Level, level, 0});
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void rz_read_screen() {
  if (platform::web::WebDevice* device = platform::web::RunningDevice()) {
    device->ReadScreen();
  }
}

int main() {
  // Emscripten starts a program with a umask of 0777, under which every file written (the records,
  // the settings, the session script) would be made with no permission at all, and be unreadable.
  umask(022);
  static platform::web::WebDevice device;
  device.Start();
  platform::InstallDevice(&device);
  WCHAR commandLine[1] = {0};
  // The start-up code hands over an instance handle; the game only keeps it.
  auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));
  int code = WinMain(instance, nullptr, commandLine, SW_SHOW);
  if (device.Probing()) {
    device.EndProbe();  // a game that ends ahead of time ends only once its time comes
  }
  platform::InstallDevice(nullptr);
  device.Stop();
  rz_page_ended(device.FoundOtherCopy() ? 1 : 0);
  return code;
}
