// Each case runs on a fresh headless device and a reset core, with a private temporary root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core.h"
#include "platform/headless/headless_device.h"
#include "platform/platform.h"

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
    if (!root.empty()) {
      std::filesystem::remove_all(root);
    }
  }

  // Roots the device's file system at a new empty directory.
  std::string MakeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rz_platform_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    root = pattern;
    device->SetRoot(root);
    return root;
  }

  std::unique_ptr<platform::HeadlessDevice> device;
  std::string root;
};
