// The core linked on its own, with no device in the program: a call that reaches it before a host
// program installed a device stops the program and says why, instead of running on a stand-in.
#include <gtest/gtest.h>

#include "platform/device.h"
#include "platform/platform.h"

namespace {

TEST(NoDevice, ACallBeforeADeviceIsInstalledStopsWithAMessage) {
  platform::InstallDevice(nullptr);
  EXPECT_DEATH(GetTickCount(), "no device installed; a host program must install one");
  EXPECT_DEATH(Sleep(1), "no device installed");
}

}  // namespace
