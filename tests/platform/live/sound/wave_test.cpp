// The desktop's WAV reading: the game's layout, then what SDL can play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/live/sound/wave.h"
#include "tests/platform/wave_image.h"

namespace {

using platform::live::ParseWave;
using platform::live::WaveClip;

using rz_test::MakeWave;
using rz_test::WaveShape;

// One row of the parse table. Each shape starts from the WaveShape defaults and changes only the
// fields its name speaks of, so a failing row points at one property.
struct ParseCase {
  const char* name;
  WaveShape shape;
  bool ok;
  // Counts whole frames only: 7 data bytes of 16-bit mono hold three 2-byte frames, so 6 are
  // expected.
  size_t bytes;  // expected sample bytes when ok
};

// The refused rows keep their other sizes consistent, so that only the named property can be the
// cause: 6 bytes are two whole 24-bit mono frames, and 9 bytes are one whole frame of nine 8-bit
// channels.
TEST(WaveImage, ParsesPcmWithinItsHeaderSizes) {
  const ParseCase cases[] = {
      {"16-bit mono", WaveShape{}, true, 8},
      {"8-bit stereo", [] { WaveShape s; s.channels = 2; s.bits = 8; return s; }(), true, 8},
      {"padded chunk before fmt", [] { WaveShape s; s.junkFirst = true; return s; }(), true, 8},
      {"partial frame dropped", [] { WaveShape s; s.dataBytes = 7; s.dataPresent = 7; return s; }(), true, 6},
      // The game's clip check refuses these, so the desktop never plays them.
      {"data larger than the RIFF holds",
       [] { WaveShape s; s.dataBytes = 100000; s.dataPresent = 10; return s; }(), false, 0},
      {"RIFF size shorter than the data",
       [] { WaveShape s; s.dataPresent = 8; s.riffSlack = -4; return s; }(), false, 0},
      {"float samples", [] { WaveShape s; s.format = 3; s.bits = 32; return s; }(), false, 0},
      {"24-bit samples", [] { WaveShape s; s.bits = 24; s.dataBytes = 6; s.dataPresent = 6; return s; }(), false, 0},
      {"no channels", [] { WaveShape s; s.channels = 0; return s; }(), false, 0},
      // The game's check takes the chunks in any order, and so does the desktop.
      {"data before fmt", [] { WaveShape s; s.dataFirst = true; return s; }(), true, 8},
      {"a second data chunk is never played", [] { WaveShape s; s.secondData = true; return s; }(), true, 8},
      {"more than 8 channels", [] { WaveShape s; s.channels = 9; s.bits = 8; s.dataBytes = 9; s.dataPresent = 9; return s; }(), false, 0},
      {"a sample rate too low to play", [] { WaveShape s; s.rate = 999; return s; }(), false, 0},
  };
  for (const ParseCase& c : cases) {
    // Must outlive the checks below, because the clip's samples point into this buffer.
    std::vector<uint8_t> image = MakeWave(c.shape);
    WaveClip clip;
    std::string error;
    bool ok = ParseWave(image.data(), image.size(), &clip, &error);
    EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
    // The clip is read only after a successful parse that was also expected; a mismatch has
    // already been reported above, and the loop goes on to the next row.
    if (ok && c.ok) {
      EXPECT_EQ(clip.bytes, c.bytes) << c.name;
      EXPECT_EQ(clip.channels, c.shape.channels) << c.name;
      EXPECT_EQ(clip.sampleRate, static_cast<int>(c.shape.rate)) << c.name;
      EXPECT_EQ(clip.samples[0], 0x10) << c.name;
      EXPECT_GE(clip.samples, image.data()) << c.name;
      // Equality is allowed, since samples plus bytes is one past the last sample and the data may
      // end the image.
      EXPECT_LE(clip.samples + clip.bytes, image.data() + image.size()) << c.name;
    }
  }
}

TEST(WaveImage, RejectsWhatIsNotAWave) {
  std::vector<uint8_t> wave = MakeWave(WaveShape{});
  std::vector<uint8_t> notRiff = wave;
  // Copies exactly four bytes, leaving out the literal's terminating zero, which would otherwise
  // overwrite the size field that follows.
  std::memcpy(notRiff.data(), "RIFX", 4);
  std::vector<uint8_t> notWave = wave;
  // The form type sits at offset 8, after the 4-byte RIFF tag and the 4-byte size.
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  WaveClip clip;
  std::string error;
  EXPECT_FALSE(ParseWave(notRiff.data(), notRiff.size(), &clip, &error));
  EXPECT_FALSE(ParseWave(notWave.data(), notWave.size(), &clip, &error));
  // One byte less than the 12 that the RIFF tag, size and form type take.
  EXPECT_FALSE(ParseWave(wave.data(), 11, &clip, &error)) << "shorter than its header";
  // The size claims enough bytes for a header, so the null pointer itself has to be the reason for
  // refusal.
  EXPECT_FALSE(ParseWave(nullptr, 100, &clip, &error));
  // A known block size bounds the image as well: the data chunk lies beyond 30 bytes.
  EXPECT_FALSE(ParseWave(wave.data(), 30, &clip, &error));
}

}  // namespace
