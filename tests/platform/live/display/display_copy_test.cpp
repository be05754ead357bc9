#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/live/display/display_copy.h"

namespace {

using platform::live::DisplayCopy;
using platform::live::kScreenWidth;

// A copy is counted and shown only while the game holds the display open; the picture is read back
// through the layout's pitches, whatever they are.
TEST(DisplayCopy, CountsAndGathersOnlyWhileOpen) {
  platform::live::DisplayLayout rotated;
  rotated.xPitch = -440;
  rotated.yPitch = 2;
  DisplayCopy display(rotated);
  EXPECT_EQ(display.Begin(), nullptr);
  EXPECT_FALSE(display.End());
  EXPECT_EQ(display.Copies(), 0);

  display.Open();
  const platform::DisplayMemory memory = display.Describe();
  auto* frame = static_cast<uint8_t*>(display.Begin());
  ASSERT_EQ(frame, memory.frame);
  // Pixel (x, y) of a rotated layout lies x steps of -440 and y steps of 2 from the frame address.
  const uint16_t marked = 0xF81F;
  std::memcpy(frame + 3 * memory.xPitch + 5 * memory.yPitch, &marked, 2);
  EXPECT_TRUE(display.End());
  EXPECT_EQ(display.Copies(), 1);
  EXPECT_EQ(display.Picture()[5 * kScreenWidth + 3], marked);
  EXPECT_EQ(display.Picture()[0], 0);

  display.Close();
  EXPECT_EQ(display.Begin(), nullptr);
  EXPECT_FALSE(display.End());
  EXPECT_EQ(display.Copies(), 1);
}

}  // namespace
