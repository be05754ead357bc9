// The device the core talks to. Without one installed, a headless device stands in, so that a
// test or tool that forgets to install one still runs deterministically.
#include <memory>

#include "platform/device.h"
#include "platform/headless/headless_device.h"

namespace platform {

namespace {
Device* installed = nullptr;
}

void InstallDevice(Device* device) { installed = device; }

Device* CurrentDevice() {
  if (installed == nullptr) {
    static std::unique_ptr<HeadlessDevice> fallback;
    if (!fallback) {
      fallback = std::make_unique<HeadlessDevice>();
    }
    return fallback.get();
  }
  return installed;
}

}  // namespace platform
