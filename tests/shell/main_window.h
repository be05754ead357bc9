// The game's own main window on a fresh headless device: the real window procedure, behind a
// recorder that notes every message it is given.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "platform/platform.h"

namespace foundation {

struct SeenMessage {
  UINT message;
  WPARAM wParam;
  bool operator==(const SeenMessage& other) const {
    return message == other.message && wParam == other.wParam;
  }
};

// Every message the main window's procedure received, in order.
extern std::vector<SeenMessage> SeenMessages;
// Called for each message before the procedure acts on it.
extern std::function<void(HWND, UINT, WPARAM)> OnMessage;
// Called after the procedure has handled WM_DESTROY (the display closed, the back buffer released).
extern std::function<void()> OnDestroyed;

// The messages the window received apart from its own life (create, paint, destroy).
std::vector<SeenMessage> SeenInput();

// A fresh platform with a headless device; SetUp leaves the window to the test so that the display
// can be configured first.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Registers the game's class and creates its main window: the display opens, the key input
  // opens and the back buffer is allocated, as at the game's start.
  HWND CreateTestWindow();

  // Ends the case so far and starts afresh: a new device, no window.
  void Restart();

  std::unique_ptr<platform::HeadlessDevice> device;
  HWND window = nullptr;
};

}  // namespace foundation
