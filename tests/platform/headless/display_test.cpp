/*
 * Exercises the headless display and sound through the calls a game makes, then checks the result
 * through the device's own accessors. A test configures the display, opens it, draws between
 * GXBeginDraw and GXEndDraw, and closes it before the next configuration. Each GXEndDraw counts as
 * one copy, and that count times the scheduled messages and stamps the recorded sounds.
 */
#include <cstring>
#include <type_traits>

#include "tests/platform/platform_fixture.h"
#include "tests/platform/test_window.h"

namespace {

// The device owns its state through one pointer: a copy would share it and free it twice.
static_assert(!std::is_copy_constructible_v<platform::HeadlessDevice>);
static_assert(!std::is_copy_assignable_v<platform::HeadlessDevice>);

using DisplayTest = PlatformTest;

// Pitches are in bytes and signed: the step from one pixel to the next along x and along y. In a
// rotated layout x takes the long step, 440 bytes for 220 pixels of two bytes.
struct Layout {
  const char* what;
  LONG xPitch;
  LONG yPitch;
};

// Writes every pixel through the frame address and the reported pitches, as a game would.
void FillThroughFrame(uint8_t* frame, const GXDisplayProperties& properties) {
  // With a negative y pitch the top-left pixel is taken to lie 440 bytes past the frame address.
  // The pixel checks in the test hold only if the device places its address by the same rule.
  uint8_t* topLeft = frame + (properties.cbyPitch < 0 ? 440 : 0);
  for (DWORD y = 0; y < properties.cyHeight; ++y) {
    for (DWORD x = 0; x < properties.cxWidth; ++x) {
      // Neighbours differ by 7 along x and by 131 along y, so a pixel that lands in the wrong
      // place shows up as a wrong value.
      uint16_t pixel = static_cast<uint16_t>(x * 7 + y * 131);
      // Odd pitches put pixels at odd addresses, where a direct 16-bit store would be misaligned,
      // hence memcpy. The casts keep the products signed for negative pitches.
      std::memcpy(topLeft + static_cast<long>(x) * properties.cbxPitch +
                      static_cast<long>(y) * properties.cbyPitch,
                  &pixel, 2);
    }
  }
}

TEST_F(DisplayTest, EveryPixelOfEveryLayoutLiesInsideTheGuards) {
  const Layout layouts[] = {
      {"portrait rows", 2, 352},  {"odd y pitch", 2, 353},       {"bottom-up rows", 2, -352},
      {"mirrored rows", -2, 352}, {"rotated", 440, -2},          {"rotated the other way", -440, 2},
      {"odd x pitch", 3, 529},    {"wide gaps", 4, 1000},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    platform::HeadlessDisplayConfig config;
    config.xPitch = layout.xPitch;
    config.yPitch = layout.yPitch;
    device->ConfigureDisplay(config);
    ASSERT_EQ(GXOpenDisplay(nullptr, GX_FULLSCREEN), 1);
    GXDisplayProperties properties = GXGetDisplayProperties();
    EXPECT_EQ(properties.cxWidth, 176u);
    EXPECT_EQ(properties.cyHeight, 220u);
    EXPECT_EQ(properties.cbxPitch, layout.xPitch);
    EXPECT_EQ(properties.cbyPitch, layout.yPitch);
    EXPECT_EQ(properties.cBPP, 16);
    EXPECT_EQ(properties.ffFormat, kfDirect | kfDirect565);

    auto* frame = static_cast<uint8_t*>(GXBeginDraw());
    ASSERT_NE(frame, nullptr);
    FillThroughFrame(frame, properties);
    GXEndDraw();
    EXPECT_TRUE(device->GuardsIntact());
    // The steps reach both far edges: 3 * 73 = 219 and 5 * 35 = 175.
    for (DWORD y = 0; y < 220; y += 73) {
      for (DWORD x = 0; x < 176; x += 35) {
        EXPECT_EQ(device->DisplayPixel(x, y), static_cast<uint16_t>(x * 7 + y * 131));
      }
    }
    EXPECT_EQ(device->DisplayPixel(175, 219), static_cast<uint16_t>(175 * 7 + 219 * 131));
    GXCloseDisplay();
  }
}

TEST_F(DisplayTest, GuardsNoticeAWriteJustOutside) {
  for (int side : {-1, 1}) {
    device->ConfigureDisplay(platform::HeadlessDisplayConfig{});
    GXOpenDisplay(nullptr, GX_FULLSCREEN);
    auto* frame = static_cast<uint8_t*>(GXBeginDraw());
    ASSERT_TRUE(device->GuardsIntact());
    // The default rows are 352 bytes. The last pixel starts at 219 * 352 + 350 = 77438 and takes
    // two bytes, so 77440 is the first byte outside.
    uint8_t* outside = side < 0 ? frame - 1 : frame + 219 * 352 + 175 * 2 + 2;
    *outside ^= 0xFF;
    EXPECT_FALSE(device->GuardsIntact());
    *outside ^= 0xFF;
    // The second XOR with the same mask brought the old byte back, so the guards must compare
    // contents and not remember an earlier failure.
    EXPECT_TRUE(device->GuardsIntact());
    GXCloseDisplay();
  }
}

TEST_F(DisplayTest, FrameAddressFollowsTheConfiguration) {
  EXPECT_EQ(GXBeginDraw(), nullptr);  // closed
  platform::HeadlessDisplayConfig config;
  device->ConfigureDisplay(config);
  GXOpenDisplay(nullptr, GX_FULLSCREEN);
  auto* plain = static_cast<uint8_t*>(GXBeginDraw());
  GXCloseDisplay();
  EXPECT_EQ(GXBeginDraw(), nullptr);

  config.customFrameOffset = true;
  config.frameOffset = 100;
  device->ConfigureDisplay(config);
  GXOpenDisplay(nullptr, GX_FULLSCREEN);
  auto* shifted = static_cast<uint8_t*>(GXBeginDraw());
  *shifted = 0x34;
  // Pixels are little-endian: 0x34 in the first byte and 0x12 in the second read as 0x1234.
  shifted[1] = 0x12;
  EXPECT_EQ(device->DisplayPixel(50, 0), 0x1234);  // 100 bytes = 50 pixels along row 0
  GXCloseDisplay();

  config = platform::HeadlessDisplayConfig{};
  config.noFrameAddress = true;
  device->ConfigureDisplay(config);
  GXOpenDisplay(nullptr, GX_FULLSCREEN);
  EXPECT_EQ(GXBeginDraw(), nullptr);
  EXPECT_NE(plain, nullptr);
}

// Messages scheduled for copy 2 must appear after the second GXEndDraw, in the order they were
// scheduled, with the close keeping its place between the keys.
TEST_F(DisplayTest, EndOfACopyQueuesItsScheduledMessagesThenCallsBack) {
  HWND window = MakeTestWindow();
  // The default handling of WM_PAINT validates the window, so that no paint message turns up among
  // the ones counted and peeked below.
  DefWindowProcW(window, WM_PAINT, 0, 0);
  device->ScheduleMessage(2, WM_KEYDOWN, platform::kVkStart, 0);
  device->ScheduleClose(2);
  device->ScheduleMessage(2, WM_KEYUP, platform::kVkStart, 0);
  // Only two copies are made, so this message never falls due and the queue must be empty after
  // the other three.
  device->ScheduleMessage(3, WM_COMMAND, 1, 0);
  std::vector<std::pair<int, size_t>> callbacks;
  // The queue length is noted inside the callback. The pair {2, 3} therefore shows that all three
  // messages were queued before the callback ran.
  device->onCopyEnded = [&](int copy) { callbacks.emplace_back(copy, platform::QueuedMessageCount()); };

  GXOpenDisplay(window, GX_FULLSCREEN);
  GXBeginDraw();
  GXEndDraw();
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);
  GXBeginDraw();
  GXEndDraw();
  EXPECT_EQ(device->DisplayCopies(), 2);
  EXPECT_EQ(callbacks, (std::vector<std::pair<int, size_t>>{{1, 0}, {2, 3}}));

  const UINT expected[] = {WM_KEYDOWN, WM_CLOSE, WM_KEYUP};
  MSG message{};
  for (UINT id : expected) {
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, id);
    EXPECT_EQ(message.hwnd, window);
  }
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

// The two clips hold equal bytes, so only their addresses tell them apart in the records.
TEST_F(DisplayTest, SoundsAreRecordedAndStopsCutThemOff) {
  static const uint8_t clip[] = {'R', 'I', 'F', 'F'};
  static const uint8_t other[] = {'R', 'I', 'F', 'F'};
  device->SetTickCount(40);
  GXOpenDisplay(nullptr, GX_FULLSCREEN);
  EXPECT_TRUE(PlaySoundW(reinterpret_cast<LPCWSTR>(clip), nullptr, SND_MEMORY | SND_ASYNC));
  EXPECT_EQ(device->PlayingImage(), clip);
  // Ends a copy between the two sounds, so the first is recorded with 0 copies and the second with
  // 1.
  GXEndDraw();
  EXPECT_TRUE(PlaySoundW(reinterpret_cast<LPCWSTR>(other), nullptr, SND_MEMORY | SND_ASYNC));
  EXPECT_EQ(device->PlayingImage(), other);
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  EXPECT_EQ(device->PlayingImage(), nullptr);
  EXPECT_FALSE(PlaySoundW(u"startup.wav", nullptr, SND_ASYNC));  // only sounds in memory

  const auto& sounds = device->Sounds();
  // Four calls leave three records: a stop is recorded with a null image, while the refused file
  // name leaves nothing.
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].image, clip);
  EXPECT_EQ(sounds[0].copies, 0);
  EXPECT_EQ(sounds[0].tick, 40u);
  EXPECT_EQ(sounds[1].image, other);
  EXPECT_EQ(sounds[1].copies, 1);
  EXPECT_EQ(sounds[2].image, nullptr);
  EXPECT_EQ(device->PeekTickCount(), 40u);  // recording does not read the clock
}

}  // namespace
