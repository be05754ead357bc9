// Each case runs on a fresh headless device and a reset core, with a private temporary root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<platform::HeadlessDevice>();
    platform::InstallDevice(device.get());
    platform::ResetPlatform();
  }

  void TearDown() override {
    platform::ResetPlatform();
    platform::InstallDevice(nullptr);
    rootDir.reset();
  }

  // Roots the device's file system at a new empty directory.
  std::string MakeRoot() {
    rootDir = std::make_unique<TempDir>();
    root = rootDir->Path();
    device->SetRoot(root);
    return root;
  }

  std::unique_ptr<platform::HeadlessDevice> device;
  std::unique_ptr<TempDir> rootDir;
  std::string root;
};
