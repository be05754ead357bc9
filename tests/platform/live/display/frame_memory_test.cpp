/*
 * Sends a known picture through display memory and back, and checks which layout texts the parser
 * takes. In the first test each text is parsed into a layout, a FrameMemory built on it describes
 * its frame address and pitches, a copy routine writes the picture there by those pitches alone,
 * and Gather must return the same pixels in plain row order. The second test gives the parser bad
 * texts and looks for the reason in the error string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/live/display/frame_memory.h"

namespace {

using platform::live::DisplayLayout;
using platform::live::FrameMemory;
using platform::live::kScreenHeight;
using platform::live::kScreenPixels;
using platform::live::kScreenWidth;

// The game's copy: from the frame address (440 bytes on for a negative y pitch), steps with their
// lowest bit cleared.
void CopyLikeTheGame(const platform::DisplayMemory& display, const uint16_t* picture) {
  // The mask works on the bits of the pitch, so an odd 353 steps as 352 while an even -440 keeps
  // its value and sign.
  LONG xStep = static_cast<LONG>(static_cast<uint32_t>(display.xPitch) & ~1u);
  LONG yStep = static_cast<LONG>(static_cast<uint32_t>(display.yPitch) & ~1u);
  uint8_t* row = display.frame + (display.yPitch < 0 ? 440 : 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    uint8_t* at = row;
    for (int x = 0; x < kScreenWidth; ++x) {
      std::memcpy(at, &picture[y * kScreenWidth + x], 2);
      at += xStep;
    }
    row += yStep;
  }
}

TEST(FrameMemory, GathersWhatTheCopyWroteInEveryLayout) {
  const char* layouts[] = {"2,352", "2,-352", "-2,352", "2,353", "440,2", "-440,-2", "4,704"};
  std::vector<uint16_t> picture(kScreenPixels);
  // The product wraps as unsigned, so neighbouring pixels get unlike values and a swapped or
  // shifted pixel shows up: i = 1 gives 2654435761 >> 7 = 20737779, whose low 16 bits are 28403.
  for (int i = 0; i < kScreenPixels; ++i) picture[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  for (const char* text : layouts) {
    DisplayLayout layout;
    std::string error;
    ASSERT_TRUE(platform::live::ParseDisplayLayout(text, &layout, &error)) << text << ": " << error;
    FrameMemory memory(layout);
    platform::DisplayMemory display = memory.Describe();
    // The pitch is reported as given, 353 included; rounding it down is left to the copy.
    EXPECT_EQ(display.xPitch, layout.xPitch) << text;
    EXPECT_EQ(display.yPitch, layout.yPitch) << text;
    EXPECT_EQ(display.frame, memory.Frame()) << text;
    CopyLikeTheGame(display, picture.data());
    // Filled with a value other than zero, so that a pixel Gather skips doesn't pass for a black
    // one.
    std::vector<uint16_t> shown(kScreenPixels, 0xFFFF);
    memory.Gather(shown.data());
    EXPECT_EQ(shown, picture) << text;
  }
}

// Two pixels at one address count as overlap: with 2,2 or 352,352 pixels (1, 0) and (0, 1)
// coincide, and with 0,352 a whole row does.
TEST(FrameMemory, RejectsLayoutsThatOverlapOrDoNotParse) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case bad[] = {
      {"", "expected XPITCH,YPITCH"},        {"2", "expected XPITCH,YPITCH"},
      {"2,", "expected XPITCH,YPITCH"},      {",352", "expected XPITCH,YPITCH"},
      {"2,352,1", "expected XPITCH,YPITCH"}, {"a,b", "expected XPITCH,YPITCH"},
      {"2,2", "overlap"},                    {"0,352", "overlap"},
      {"2,300", "overlap"},                  {"352,352", "overlap"},
      {"2,99999999", "larger than 65536"},   {"2,-65537", "larger than 65536"},
      // Beyond what a long holds, or its very lowest value: refused before any arithmetic.
      {"2,99999999999999999999", "larger than 65536"},
      {"2,-9223372036854775808", "larger than 65536"},
      {"-9223372036854775808,352", "larger than 65536"},
      {"-99999999999999999999,-9223372036854775808", "larger than 65536"},
  };
  for (const Case& row : bad) {
    DisplayLayout layout;
    std::string error;
    EXPECT_FALSE(platform::live::ParseDisplayLayout(row.text, &layout, &error)) << row.text;
    EXPECT_NE(error.find(row.why), std::string::npos) << row.text << ": " << error;
  }
  // The limit is inclusive: 65536 parses, while -65537 in the table above is refused.
  DisplayLayout widest;
  std::string error;
  EXPECT_TRUE(platform::live::ParseDisplayLayout("65536,2", &widest, &error)) << error;
}

}  // namespace
