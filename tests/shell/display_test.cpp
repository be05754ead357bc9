// The display copy through the layouts a device may give, and the present's message dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "draw/back_buffer.h"
#include "shell/display.h"
#include "tests/shell/main_window.h"

namespace foundation {
namespace {

// A different value for every back buffer pixel, none of them 0.
Rgb565 PatternPixel(int x, int y) { return static_cast<Rgb565>(y * ScreenWidth + x + 1); }

// Needs a live back buffer, so Open calls it only after the window exists. The values run from 1
// to 176 * 220 = 38720, which fits in 16 bits without repeating.
void FillPattern() {
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x)
      BackBuffer[y * ScreenWidth + x] = PatternPixel(x, y);
  }
}

// Fixture for the copy tests: opens a display with a chosen layout behind a patterned back buffer,
// then reads the display memory in two ways. DisplaySnapshot goes through the device's own idea of
// its pitches, while CopiedPixel works out the address by itself, which is what odd pitches need.
class DisplayTest : public HeadlessTest {
 protected:
  // The configuration has to be in place before the window is created, because by the time
  // CreateTestWindow returns the display has been opened with it.
  void Open(const platform::HeadlessDisplayConfig& config) {
    device->ConfigureDisplay(config);
    ASSERT_NE(CreateTestWindow(), nullptr);
    ASSERT_NE(BackBuffer, nullptr);
    FillPattern();
  }

  // Every display pixel through the display's own pitches.
  std::vector<uint16_t> DisplaySnapshot(DWORD width, DWORD height) {
    std::vector<uint16_t> pixels;
    for (DWORD y = 0; y < height; ++y) {
      for (DWORD x = 0; x < width; ++x)
        pixels.push_back(device->DisplayPixel(x, y));
    }
    return pixels;
  }

  // The 16 bits the copy stored for back buffer pixel (x, y), found the way the copy finds it:
  // from the frame address (440 bytes on for rows running upwards), pitches with the lowest bit
  // cleared.
  uint16_t CopiedPixel(int x, int y) {
    const uint8_t* frame = device->Display().frame;
    // Clearing the lowest bit rounds downwards for negative pitches as well: 443 becomes 442, but
    // -3 becomes -4.
    intptr_t xStep = DisplayXPitch & ~1, yStep = DisplayYPitch & ~1;
    const uint8_t* at = frame + (DisplayYPitch < 0 ? 440 : 0) + y * yStep + x * xStep;
    uint16_t pixel;
    // Copied as bytes, so the read does not depend on the address being aligned for a 16-bit
    // value.
    std::memcpy(&pixel, at, 2);
    return pixel;
  }
};

struct Layout {
  const char* name;
  DWORD width, height;
  LONG xPitch, yPitch;
};

// The negative x pitch checks that the sign survives the way from the device to the globals.
TEST_F(DisplayTest, KeepsWhatTheDisplayReports) {
  platform::HeadlessDisplayConfig config;
  config.width = 240;
  config.height = 320;
  config.xPitch = -2;
  config.yPitch = 480;
  Open(config);
  EXPECT_EQ(DisplayIsOpen, 1);
  EXPECT_EQ(DisplayXPitch, -2);
  EXPECT_EQ(DisplayYPitch, 480);
  EXPECT_EQ(DisplayWidth, 240u);
  EXPECT_EQ(DisplayHeight, 320u);
  EXPECT_EQ(DisplayBitsPerPixel, 16);
  CloseDisplay();
  EXPECT_EQ(DisplayIsOpen, 0);
}

TEST_F(DisplayTest, CopiesThePictureUprightThroughEveryLayout) {
  const Layout layouts[] = {
      {"pitches 2 and 352", 176, 220, 2, 352},
      {"a 240 x 320 display, pitches 2 and 480", 240, 320, 2, 480},
      {"rows running upwards", 176, 220, 2, -352},
      {"a rotated panel, pitches 440 and -2", 176, 220, 440, -2},
      {"a panel rotated the other way, pitches -440 and 2", 176, 220, -440, 2},
      {"mirrored rows, pitches -2 and 352", 176, 220, -2, 352},
      {"a 160 x 200 display", 160, 200, 2, 320},
      {"a rotated 160 x 200 display", 160, 200, 400, -2},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Each layout starts afresh; the check for exactly one display copy below relies on the count
    // starting again.
    Restart();
    platform::HeadlessDisplayConfig config;
    config.width = layout.width;
    config.height = layout.height;
    config.xPitch = layout.xPitch;
    config.yPitch = layout.yPitch;
    Open(config);
    // Taken before the copy, because on a display larger than the picture the pixels outside it
    // must keep their old values. On the 240 x 320 display, pixel (200, 10) is such a one; on a
    // 160 x 200 display there are none and the picture is cropped instead.
    std::vector<uint16_t> before = DisplaySnapshot(layout.width, layout.height);

    CopyToDisplay();

    EXPECT_EQ(device->DisplayCopies(), 1);
    EXPECT_TRUE(device->GuardsIntact());
    std::vector<uint16_t> after = DisplaySnapshot(layout.width, layout.height);
    int wrong = 0;
    for (DWORD y = 0; y < layout.height; ++y) {
      for (DWORD x = 0; x < layout.width; ++x) {
        size_t n = y * layout.width + x;
        bool copied = x < static_cast<DWORD>(ScreenWidth) && y < static_cast<DWORD>(ScreenHeight);
        uint16_t expected = copied ? PatternPixel(x, y) : before[n];
        // Every wrong pixel is counted, but only the first five are reported one by one, so a
        // broken layout does not flood the log.
        if (after[n] != expected && ++wrong <= 5) {
          ADD_FAILURE() << "display pixel (" << x << ", " << y << ") is " << after[n] << ", not "
                        << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Uses the device's default layout and fixed offsets, so neither the stored pitches nor
// DisplayPixel can hide a mistake. The last pixel, (175, 219), is at 352 * 219 + 350 = 77438, the
// final two bytes of the 77440-byte picture.
TEST_F(DisplayTest, APlainDisplayGetsRowsOneYPitchApart) {
  Open({});
  CopyToDisplay();
  const uint8_t* frame = device->Display().frame;
  ASSERT_NE(frame, nullptr);
  for (int y : {0, 1, 100, 219}) {
    for (int x : {0, 1, 175}) {
      uint16_t pixel;
      std::memcpy(&pixel, frame + 352 * y + 2 * x, 2);
      EXPECT_EQ(pixel, PatternPixel(x, y)) << x << ", " << y;
    }
  }
}

// Each pixel can be read back because no two share an address, even in the rotated case. There the
// steps are 442 and -4, and two columns apart is 884 bytes, the same as 221 rows, one more than
// the largest possible distance of 219 rows plus one.
TEST_F(DisplayTest, AnOddPitchLosesItsLowestBit) {
  const Layout layouts[] = {
      {"a rotated panel, pitches 443 and -3", 176, 220, 443, -3},
      {"pitches 3 and 353", 176, 220, 3, 353},
      {"y pitch 353", 176, 220, 2, 353},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Restart();
    platform::HeadlessDisplayConfig config;
    config.xPitch = layout.xPitch;
    config.yPitch = layout.yPitch;
    Open(config);
    CopyToDisplay();
    EXPECT_TRUE(device->GuardsIntact());
    int wrong = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        if (CopiedPixel(x, y) != PatternPixel(x, y)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // Still the display of the last layout, y pitch 353. Pixel (5, 1) is expected 352 + 10 = 362
  // bytes in, with the value 176 + 5 + 1 = 182.
  const uint8_t* frame = device->Display().frame;
  uint16_t pixel;
  std::memcpy(&pixel, frame + 352 + 2 * 5, 2);
  EXPECT_EQ(pixel, PatternPixel(5, 1)) << "353 puts the rows 352 bytes apart";
}

// One reason for the copy to leave the display alone: configure acts on the device before it
// opens, before() on the open display.
struct Refusal {
  const char* name;
  void (*configure)(platform::HeadlessDisplayConfig&);
  void (*before)();  // what happens between opening and the copy
  bool drawCalled;   // whether the copy still brackets itself with GXBeginDraw and GXEndDraw
};

TEST_F(DisplayTest, WritesNothingWhereItCannot) {
  const Refusal cases[] = {
      {"no frame address", [](platform::HeadlessDisplayConfig& c) { c.noFrameAddress = true; },
       [] {}, true},
      {"8 bits per pixel", [](platform::HeadlessDisplayConfig& c) { c.bitsPerPixel = 8; }, [] {},
       true},
      {"32 bits per pixel", [](platform::HeadlessDisplayConfig& c) { c.bitsPerPixel = 32; }, [] {},
       true},
      {"back buffer released", [](platform::HeadlessDisplayConfig&) {}, [] { ReleaseBackBuffer(); },
       false},
      {"display closed", [](platform::HeadlessDisplayConfig&) {}, [] { CloseDisplay(); }, false},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    platform::HeadlessDisplayConfig config;
    c.configure(config);
    Open(config);
    // Taken ahead of c.before(), so the comparison at the end also covers what releasing the back
    // buffer or closing the display does to the pixels.
    std::vector<uint16_t> before = DisplaySnapshot(config.width, config.height);
    c.before();

    CopyToDisplay();

    // A copy is counted even when the frame address or the pixel depth stops it from writing;
    // without a back buffer or an open display it is not even begun.
    EXPECT_EQ(device->DisplayCopies(), c.drawCalled ? 1 : 0);
    EXPECT_TRUE(device->GuardsIntact());
    EXPECT_EQ(DisplaySnapshot(config.width, config.height), before);
  }
}

// The copy as first written: every pixel in memory order, one store at a time, at an address
// worked from the frame address and the pitches with their lowest bits cleared.
void ReferenceCopy(intptr_t frame, LONG xPitch, LONG yPitch, int columns, int rows,
                   const std::function<void(intptr_t, uint16_t)>& store) {
  // The bit is cleared on the unsigned form and the result turned back into a signed LONG before
  // widening, so a negative pitch stays negative: -3 gives -4.
  const intptr_t xStep = static_cast<LONG>(static_cast<uint32_t>(xPitch) & ~1u);
  const intptr_t yStep = static_cast<LONG>(static_cast<uint32_t>(yPitch) & ~1u);
  intptr_t rowStart = frame + (yPitch < 0 ? 440 : 0);
  for (int y = 0; y < rows; ++y, rowStart += yStep) {
    for (int x = 0; x < columns; ++x)
      store(rowStart + x * xStep, BackBuffer[y * ScreenWidth + x]);
  }
}

// Random pictures through random layouts: plain, wide, rotated either way, mirrored, odd pitches,
// panels smaller and larger than the picture, and pitches whose pixels land on each other. The
// display memory around every store must end up exactly as the reference leaves it.
TEST_F(DisplayTest, EveryLayoutMatchesThePixelByPixelCopy) {
  // A fixed seed, so a failing case number comes up again on the next run with the same library.
  std::mt19937 random(5);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int n = 0; n < 400; ++n) {
    // Three times in four the panel has the picture's own width; otherwise any width from 1 to
    // 240, so both cropping and a margin occur. The height is chosen likewise.
    const DWORD width = pick(0, 3) == 0 ? pick(1, 240) : 176;
    const DWORD height = pick(0, 3) == 0 ? pick(1, 320) : 220;
    LONG xPitch = 2, yPitch = 2 * static_cast<LONG>(width);
    // Seven special shapes and the default, each one time in eight. They alter the plain pitches
    // set above.
    switch (pick(0, 7)) {
      case 0:
        yPitch += 2 * pick(0, 40);
        break;  // wide rows
      case 1:
        xPitch = 2 * static_cast<LONG>(height);
        yPitch = -2;
        break;  // rotated
      case 2:
        xPitch = -2 * static_cast<LONG>(height);
        yPitch = 2;
        break;  // the other way
      case 3:
        xPitch = 2 * static_cast<LONG>(height) + 2 * pick(0, 9);
        // Either -2 or -3; the latter steps by -4 once its lowest bit is cleared.
        yPitch = -2 - pick(0, 1);
        break;
      case 4:
        xPitch = -2;
        break;  // mirrored rows
      case 5:
        // Steps this small, zero included, put many pixels on the same address. The last store
        // wins, so this is where the order of the stores shows.
        xPitch = pick(-6, 6);
        yPitch = pick(-6, 6);
        break;  // overlapping
      case 6:
        // With a height of 220 a column takes 440 bytes, but the next one starts only 424 to 438
        // bytes on, so its first pixels fall on the end of the one before.
        xPitch = 2 * static_cast<LONG>(height) - 2 * pick(1, 8);
        yPitch = 2;
        break;  // columns overlap
      default:
        xPitch += pick(0, 1);
        yPitch += pick(0, 1);
        break;  // odd pitches
    }
    SCOPED_TRACE(::testing::Message() << "case " << n << ": " << width << " x " << height
                                      << ", pitches " << xPitch << " and " << yPitch);
    Restart();
    platform::HeadlessDisplayConfig config;
    config.width = width;
    config.height = height;
    config.xPitch = xPitch;
    config.yPitch = yPitch;
    Open(config);
    // Replaces the pattern from Open, so that each case has its own picture.
    for (int p = 0; p < ScreenWidth * ScreenHeight; ++p)
      BackBuffer[p] = static_cast<Rgb565>(pick(0, 0xFFFF));
    const int columns = std::min<int>(width, ScreenWidth),
              rows = std::min<int>(height, ScreenHeight);
    const intptr_t frame = reinterpret_cast<intptr_t>(device->Display().frame);

    // The span of the reference's stores, with some room on either side.
    intptr_t low = INTPTR_MAX, high = INTPTR_MIN;
    // The first pass only measures. Each store covers two bytes, hence at + 2, and since columns
    // and rows are at least 1 both limits are always set.
    ReferenceCopy(frame, xPitch, yPitch, columns, rows, [&](intptr_t at, uint16_t) {
      low = std::min(low, at);
      high = std::max(high, at + 2);
    });
    low -= 64;
    high += 64;
    // What the memory holds before the copy, margins included. The second pass stores the
    // reference's pixels into this vector and not into the display, so bytes that no store reaches
    // keep their old values and a stray write by CopyToDisplay shows up as a difference.
    std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(low),
                                  reinterpret_cast<const uint8_t*>(high));
    ReferenceCopy(frame, xPitch, yPitch, columns, rows, [&](intptr_t at, uint16_t pixel) {
      std::memcpy(&expected[at - low], &pixel, 2);
    });

    CopyToDisplay();

    ASSERT_TRUE(device->GuardsIntact());
    std::vector<uint8_t> copied(reinterpret_cast<const uint8_t*>(low),
                                reinterpret_cast<const uint8_t*>(high));
    ASSERT_EQ(copied, expected);
  }
}

// ---- PresentFrame -------------------------------------------------------------------------------

class PresentTest : public HeadlessTest {
 protected:
  // The messages seen while the window was being created are dropped, so the tests compare only
  // what they cause themselves.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(CreateTestWindow(), nullptr);
    SeenMessages.clear();
  }
  void QueueForNextPresent(UINT message, WPARAM wParam) {
    // Tied to the number of the next copy, so the message arrives with that present and not before
    // it.
    device->ScheduleMessage(device->DisplayCopies() + 1, message, wParam, 0);
  }
};

TEST_F(PresentTest, CopiesFirstThenDispatchesInQueueOrder) {
  QueueForNextPresent(WM_KEYDOWN, platform::kVkA);
  QueueForNextPresent(WM_USER + 1, 7);
  QueueForNextPresent(WM_KEYUP, platform::kVkA);
  QueueForNextPresent(WM_COMMAND, 0x10001);  // not the close command: the default procedure's
  int copiesAtFirstMessage = -1;
  OnMessage = [&](HWND, UINT message, WPARAM) {
    // Recorded for the first message only; 1 means the picture was already on the display when
    // dispatching began.
    if (copiesAtFirstMessage < 0) copiesAtFirstMessage = device->DisplayCopies();
    // What arrives during the dispatch is dispatched by the same present.
    if (message == WM_USER + 1) PostMessageW(window, WM_USER + 2, 8, 0);
  };

  PresentFrame();

  EXPECT_EQ(copiesAtFirstMessage, 1);
  // WM_USER + 2 comes last although it was posted during the second message: it joins the end of
  // the queue.
  EXPECT_EQ(SeenInput(), (std::vector<SeenMessage>{{WM_KEYDOWN, WPARAM(platform::kVkA)},
                                                   {WM_USER + 1, 7},
                                                   {WM_KEYUP, WPARAM(platform::kVkA)},
                                                   {WM_COMMAND, 0x10001},
                                                   {WM_USER + 2, 8}}));
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);
  EXPECT_TRUE(platform::IsLiveWindow(window));
}

TEST_F(PresentTest, LeavesAPendingRepaintInTheQueue) {
  platform::InvalidateWindow(window);
  QueueForNextPresent(WM_KEYDOWN, platform::kVkB);
  QueueForNextPresent(WM_KEYUP, platform::kVkB);

  PresentFrame();
  // A second present shows that the repaint is passed over again, not just delayed by the keys.
  PresentFrame();

  EXPECT_EQ(SeenMessages, (std::vector<SeenMessage>{{WM_KEYDOWN, WPARAM(platform::kVkB)},
                                                    {WM_KEYUP, WPARAM(platform::kVkB)}}))
      << "the key messages go by the waiting repaint; the repaint is never taken";
  EXPECT_TRUE(platform::PaintPending());
  EXPECT_EQ(device->DisplayCopies(), 2);
}

TEST_F(PresentTest, WithNothingQueuedCopiesAndReturns) {
  PresentFrame();
  EXPECT_EQ(device->DisplayCopies(), 1);
  EXPECT_TRUE(SeenMessages.empty());
}

TEST_F(PresentTest, AWindowClosedInsideAPresentTakesTheDisplayAndTheBackBuffer) {
  QueueForNextPresent(WM_KEYDOWN, platform::kVkA);
  // Scheduled for the same copy as the two keys, so the window goes away with a message still
  // behind it.
  device->ScheduleClose(device->DisplayCopies() + 1);
  QueueForNextPresent(WM_KEYDOWN, platform::kVkB);

  PresentFrame();

  EXPECT_FALSE(platform::IsLiveWindow(window));
  EXPECT_EQ(BackBuffer, nullptr);
  EXPECT_EQ(DisplayIsOpen, 0);
  CopyToDisplay();  // a copy after that is refused
  // With the display closed neither call adds a copy, so the count stays at 1.
  PresentFrame();
  EXPECT_EQ(device->DisplayCopies(), 1);
  EXPECT_TRUE(device->GuardsIntact());
}

}  // namespace
}  // namespace foundation
