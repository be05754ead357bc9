// The game's state straight on a headless device with no pack and no data directory: nothing is
// drawn from pictures or the font, no records file is written, and every level starts empty.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "assets/data_directory.h"
#include "assets/level_table.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "shell/keys.h"

class NoPackGame : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallDevice(&device);
    platform::ResetPlatform();
    DataDirectory[0] = 0;
    std::memset(LevelTable, 0, sizeof LevelTable);
    ResetRecords();
    InitKeyInput();
    CreateBackBuffer();
  }
  void TearDown() override {
    ReleaseBackBuffer();
    platform::ResetPlatform();
    platform::InstallDevice(nullptr);
  }

  platform::HeadlessDevice device;
};
