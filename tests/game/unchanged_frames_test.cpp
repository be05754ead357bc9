// The whole game on random keys, run once with the drawing's skips and once without: every
// present's back buffer and display memory are the same, frame for frame, while the display is
// given new memory (a full screen toggle), grows (a resized window), is opened again with other
// pitches and asks for a repaint.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "draw/back_buffer.h"
#include "draw/draw_cache.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "shell/display.h"
#include "shell/entry.h"
#include "tests/game/in_child.h"
#include "tests/support/pack_root.h"

namespace {

constexpr int kFrames = 700;

struct FrameHashes {
  uint64_t hash[kFrames];
  int frames;
  bool guardsIntact;
};

// FNV-1a over every pixel: one changed pixel changes the figure.
uint64_t Mix(uint64_t hash, uint16_t pixel) {
  hash = (hash ^ (pixel & 0xFF)) * 0x100000001B3ull;
  return (hash ^ (pixel >> 8)) * 0x100000001B3ull;
}

const platform::HeadlessDisplayConfig kLayouts[] = {
    {176, 220, 2, 352}, {176, 220, 440, -2}, {176, 220, -440, 2}, {176, 220, 2, 353}};

FrameHashes RunGame(uint32_t seed, int skips) {
  return game_test::InChild<FrameHashes>([seed, skips]() {
    SkipUnchangedWork = skips;
    GameRoot root;
    platform::HeadlessDevice device;
    device.SetRoot(root.Path());
    platform::InstallDevice(&device);
    std::mt19937 random(seed);
    // Keys down and up at random copies; A rarely, since on the title it quits.
    const short keys[] = {platform::kVkUp,    platform::kVkDown,  platform::kVkLeft,
                          platform::kVkRight, platform::kVkB,     platform::kVkStart,
                          platform::kVkStart, platform::kVkRight, platform::kVkA};
    for (int copy = 3; copy < kFrames; copy += 1 + static_cast<int>(random() % 6)) {
      const short key = keys[random() % (copy < 40 ? 5 : (random() % 20 == 0 ? 9 : 8))];
      device.ScheduleMessage(copy, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
      device.ScheduleMessage(copy + 1 + static_cast<int>(random() % 12), WM_KEYUP,
                             static_cast<WPARAM>(key), 0);
    }
    device.ScheduleClose(kFrames);
    static FrameHashes seen;
    seen = FrameHashes{};
    platform::HeadlessDisplayConfig config = kLayouts[0];  // what the game copies with
    device.onCopyEnded = [&](int) {
      // The frame as it stands after the copy.
      uint64_t hash = 0xCBF29CE484222325ull;
      if (BackBuffer != nullptr) {
        for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
          hash = Mix(hash, BackBuffer[i]);
      }
      const platform::DisplayMemory display = device.Display();
      for (DWORD y = 0; y < display.height; ++y) {
        for (DWORD x = 0; x < display.width; ++x)
          hash = Mix(hash, device.DisplayPixel(x, y));
      }
      if (seen.frames < kFrames) seen.hash[seen.frames++] = hash;
      // Then what a live device may do between two copies.
      const int roll = static_cast<int>(random() % 100);
      if (roll < 3) {
        device.ConfigureDisplay(config);  // full screen and back: the same layout, new memory
      } else if (roll < 5 && config.yPitch == 352) {
        const platform::HeadlessDisplayConfig larger = {240, 320, 2, 480};
        device.ConfigureDisplay(larger);  // a larger window; the game copies as it did
      } else if (roll < 7 && MainWindowDestroyed == 0) {
        config = kLayouts[random() % 4];  // laid out anew and opened again
        CloseDisplay();
        device.ConfigureDisplay(config);
        OpenDisplay(platform::MainWindow());
      } else if (roll < 8) {
        if (HWND window = platform::MainWindow()) platform::InvalidateWindow(window);
      } else if (roll < 10) {
        if (HWND window = platform::MainWindow()) UpdateWindow(window);
      }
    };
    static WCHAR commandLine[] = u"";
    WinMain(nullptr, nullptr, commandLine, SW_SHOW);
    seen.guardsIntact = device.GuardsIntact();
    platform::InstallDevice(nullptr);
    return seen;
  });
}

TEST(UnchangedFrames, TheGameOnRandomKeysLooksTheSameWithAndWithoutTheSkips) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const FrameHashes done = RunGame(seed, 0);
    const FrameHashes skipped = RunGame(seed, 1);
    EXPECT_GT(done.frames, 100) << "the run ended early";
    ASSERT_EQ(skipped.frames, done.frames);
    EXPECT_TRUE(done.guardsIntact && skipped.guardsIntact);
    for (int frame = 0; frame < done.frames; ++frame) {
      ASSERT_EQ(skipped.hash[frame], done.hash[frame]) << "frame " << frame;
    }
  }
}

}  // namespace
