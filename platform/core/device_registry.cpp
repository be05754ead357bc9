// The device the core talks to. The core knows no device of its own: a host program installs one
// before the game runs, and a call that reaches the core without one is a fault of that program.
#include <cstdio>
#include <cstdlib>

#include "platform/device.h"

namespace platform {

namespace {
Device* installed = nullptr;
}

void InstallDevice(Device* device) { installed = device; }

Device* CurrentDevice() {
  if (installed == nullptr) {
    std::fputs("razezade: the platform was called with no device installed; a host program must "
               "install one (platform::InstallDevice) before it starts the game\n",
               stderr);
    std::abort();
  }
  return installed;
}

}  // namespace platform
