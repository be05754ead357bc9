// The sound sources: well-formed PCM WAV files that fit the game's blocks and hold a real sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/tools/artgen/art_files.h"
#include "tools/artgen/synth.h"

namespace {

using art_test::Le16;
using art_test::Le32;

struct WavInfo {
  std::string fault;  // empty when the file is sound
  uint32_t rate = 0, channels = 0, bits = 0;
  // data_at counts from the start of the file to the first sample byte.
  size_t data_at = 0, data_bytes = 0;
};

std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Walks the chunks and returns at the first fault, so the other fields are complete only when
// fault is empty. Chunks other than fmt and data are stepped over; with several data chunks the
// last one counts.
WavInfo Inspect(const std::vector<uint8_t>& b) {
  WavInfo w;
  if (b.size() < 12 || Tag(b, 0) != "RIFF" || Tag(b, 8) != "WAVE") return w.fault = "not RIFF/WAVE", w;
  // The RIFF size leaves out the first 8 bytes: a 46-byte file records 38.
  if (Le32(b, 4) != b.size() - 8) return w.fault = "RIFF size does not match the file", w;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = Tag(b, at);
    size_t size = Le32(b, at + 4);
    if (at + 8 + size > b.size()) return w.fault = "chunk " + id + " runs past the end", w;
    if (id == "fmt ") {
      // A size of at least 16 keeps the field reads below, up to at + 23, inside the chunk.
      if (size < 16 || Le16(b, at + 8) != 1) return w.fault = "fmt is not PCM", w;
      w.channels = Le16(b, at + 10);
      w.rate = Le32(b, at + 12);
      w.bits = Le16(b, at + 22);
      // Bytes per sample frame: one 16-bit channel gives 2, so 22050 Hz must record 44100 bytes a
      // second.
      uint32_t align = w.channels * w.bits / 8;
      if (Le16(b, at + 20) != align || Le32(b, at + 16) != w.rate * align) return w.fault = "fmt rates disagree", w;
      fmt = true;
    } else if (id == "data") {
      if (!fmt) return w.fault = "data before fmt", w;
      w.data_at = at + 8;
      w.data_bytes = size;
    }
    // Chunks are padded to an even length and the size leaves out the pad: a 5-byte chunk moves on
    // by 14.
    at += 8 + size + (size & 1);
  }
  if (!fmt || w.data_bytes == 0) return w.fault = "no fmt or no data", w;
  return w;
}

struct SoundCase {
  const char* name;
  size_t limit;
  double min_seconds, max_seconds;
};

// The limit is on the whole file, header included. With a 44-byte header, 86000 bytes leave 85956
// for samples, about 3.9 seconds at 11025 Hz.
TEST(Sounds, AreValidPcmWavWithinTheGamesBlocks) {
  for (const SoundCase& c : {SoundCase{"startup", 86000, 0.8, 3.9}, SoundCase{"select", 3000, 0.03, 0.2},
                             SoundCase{"click", 6000, 0.03, 0.3}}) {
    std::vector<uint8_t> b = art_test::ReadBytes(std::string(RZ_DATA_DIR) + "/sound/" + c.name + ".wav");
    ASSERT_FALSE(b.empty()) << c.name;
    EXPECT_LE(b.size(), c.limit) << c.name;
    WavInfo w = Inspect(b);
    ASSERT_EQ(w.fault, "") << c.name;
    EXPECT_EQ(w.channels, 1u) << c.name;
    EXPECT_EQ(w.bits, 16u) << c.name;
    double seconds = w.data_bytes / double(w.rate * 2);
    EXPECT_GE(seconds, c.min_seconds) << c.name;
    EXPECT_LE(seconds, c.max_seconds) << c.name;
    // Loud enough to hear, not clipped, and ending in silence so the cut is clean.
    int peak = 0, clipped = 0;
    for (size_t i = 0; i < w.data_bytes; i += 2) {
      int s = static_cast<int16_t>(Le16(b, w.data_at + i));
      peak = std::max(peak, std::abs(s));
      // s is an int, so abs can take -32768, and both ends of the range count as clipped.
      clipped += std::abs(s) >= 32767;
    }
    EXPECT_GT(peak, 12000) << c.name;
    EXPECT_EQ(clipped, 0) << c.name;
    EXPECT_LT(std::abs(static_cast<int16_t>(Le16(b, w.data_at + w.data_bytes - 2))), 64) << c.name;
  }
}

TEST(WavEncoder, HeaderSizesFollowTheSamples) {
  for (size_t n : {size_t{1}, size_t{1000}}) {
    std::vector<uint8_t> b = artgen::EncodeWav(std::vector<int16_t>(n, 7), 22050);
    WavInfo w = Inspect(b);
    ASSERT_EQ(w.fault, "");
    // The 44 bytes are 12 for RIFF/WAVE, 24 for the fmt chunk and 8 for the data chunk's header;
    // one sample makes 46.
    EXPECT_EQ(b.size(), 44 + 2 * n);
    EXPECT_EQ(w.data_bytes, 2 * n);
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_EQ(Le16(b, 44), 7u);
  }
}

}  // namespace
