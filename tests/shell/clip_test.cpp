// Clip playing: only a block that holds a whole RIFF/WAVE PCM file reaches the player; the layout
// reader behind that check says what it found first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "shell/clip.h"
#include "shell/wave.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

using ClipTest = AssetTest;

// One row: the change made to a good file, and the answers expected from the player and the layout
// reader. The offsets used in the rows are those of a plain 44-byte header: RIFF size at 4, fmt
// size at 16, format tag at 20, channels at 22, data chunk at 36 with its size at 40. The
// undamaged file is 144 bytes, so a RIFF size of 192 ends exactly at the block's 200 bytes (192 +
// 8) and 193 is one too many.
struct ClipCase {
  const char* what;
  std::function<void(Bytes&)> damage;  // applied to a 100-sample WAV in a 200-byte block
  bool plays;
  WaveFault fault;  // what the layout reader finds first
};

TEST_F(ClipTest, OnlyCompleteWaveFilesArePlayed) {
  const ClipCase cases[] = {
      {"a whole file with room to spare", [](Bytes&) {}, true, WaveWhole},
      {"a file that fills its block exactly", [](Bytes& b) { PutU32(b, 4, 192); PutU32(b, 40, 156); }, true, WaveWhole},
      {"an odd chunk padded before the data",
       [](Bytes& b) {
         // fmt, then a 3-byte "note" chunk with its pad byte, then data.
         Bytes moved(b.begin() + 36, b.begin() + 144);
         // The size field says 3, but the chunk takes 8 + 3 + 1 = 12 bytes; a reader that forgot
         // the pad byte would look for the data chunk at 47 instead of 48.
         const Bytes note = {'n', 'o', 't', 'e', 3, 0, 0, 0, 1, 2, 3, 0};
         std::copy(note.begin(), note.end(), b.begin() + 36);
         std::copy(moved.begin(), moved.end(), b.begin() + 48);
         // Form type, fmt chunk, note chunk, data header and samples make 148, so the file now
         // ends at byte 156.
         PutU32(b, 4, 4 + 24 + 12 + 8 + 100);
       },
       true, WaveWhole},
      {"all zero, as a missing entry leaves it", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, false, WaveNotRiff},
      {"no RIFF", [](Bytes& b) { std::memcpy(b.data(), "RIFX", 4); }, false, WaveNotRiff},
      {"not WAVE", [](Bytes& b) { std::memcpy(b.data() + 8, "AVI ", 4); }, false, WaveNotWave},
      {"RIFF size past the block", [](Bytes& b) { PutU32(b, 4, 193); }, false, WavePastLimit},
      {"RIFF size far past the block", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFF0u); }, false, WavePastLimit},
      {"data chunk past the RIFF size", [](Bytes& b) { PutU32(b, 40, 101); }, false, WaveChunkPastEnd},
      {"data chunk size that wraps", [](Bytes& b) { PutU32(b, 40, 0xFFFFFFFFu); }, false, WaveChunkPastEnd},
      {"fmt chunk too short", [](Bytes& b) { PutU32(b, 16, 8); }, false, WaveFormatTooShort},
      {"not PCM", [](Bytes& b) { PutU16(b, 20, 3); }, false, WaveNotPcm},
      {"no channels", [](Bytes& b) { PutU16(b, 22, 0); }, false, WaveNoChannels},
      {"no fmt chunk", [](Bytes& b) { std::memcpy(b.data() + 12, "junk", 4); }, false, WaveNoFormat},
      {"no data chunk", [](Bytes& b) { std::memcpy(b.data() + 36, "list", 4); }, false, WaveNoData},
      {"a RIFF size too small for the form", [](Bytes& b) { PutU32(b, 4, 2); }, false, WaveRiffTooSmall},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block(200, 0xCC);
    const Bytes wav = Wav(100);
    std::copy(wav.begin(), wav.end(), block.begin());
    c.damage(block);
    const SoundClip clip = {block.data(), static_cast<uint32_t>(block.size())};
    // The device is shared by all rows and its sound list keeps growing, so each row is judged by
    // the change in length.
    const size_t before = device->Sounds().size();
    PlayClip(&clip);
    if (c.plays) {
      ASSERT_EQ(device->Sounds().size(), before + 1);
      // The player must be handed the block itself, not a copy of it.
      EXPECT_EQ(device->Sounds().back().image, block.data());
    } else {
      EXPECT_EQ(device->Sounds().size(), before);
    }
    EXPECT_EQ(IsCompleteWave(block.data(), static_cast<uint32_t>(block.size())), c.plays);
    WaveLayout layout;
    EXPECT_EQ(ReadWaveLayout(block.data(), block.size(), &layout), c.fault);
  }
}

TEST_F(ClipTest, TheLayoutReaderTellsTheFormatTheSamplesAndTheChunkAtFault) {
  Bytes wav = Wav(100);
  WaveLayout layout;
  ASSERT_EQ(ReadWaveLayout(wav.data(), wav.size(), &layout), WaveWhole);
  EXPECT_EQ(layout.fileBytes, wav.size());
  EXPECT_EQ(layout.formatTag, 1);
  EXPECT_EQ(layout.channels, 1);
  EXPECT_EQ(layout.sampleRate, 8000u);
  EXPECT_EQ(layout.bitsPerSample, 8);
  EXPECT_EQ(layout.dataOffset, 44u);
  EXPECT_EQ(layout.dataBytes, 100u);

  PutU32(wav, 40, 101);  // the data chunk now claims a byte past the file
  ASSERT_EQ(ReadWaveLayout(wav.data(), wav.size(), &layout), WaveChunkPastEnd);
  // The offset is that of the chunk's header, not of its samples at 44.
  EXPECT_EQ(layout.faultOffset, 36u);
  EXPECT_EQ(std::string(layout.faultId, 4), "data");
  EXPECT_EQ(layout.faultSize, 101u);
  // Eleven bytes are one short of the 12-byte RIFF/WAVE header.
  EXPECT_EQ(ReadWaveLayout(wav.data(), 11, &layout), WaveTooShort);
  EXPECT_EQ(ReadWaveLayout(nullptr, 100, &layout), WaveTooShort);
}

TEST_F(ClipTest, AbsentClipsPlayNothingAndStopStopsAll) {
  const SoundClip absent = {nullptr, 3000};
  PlayClip(&absent);
  PlayClip(nullptr);
  Bytes tiny = Wav(0);
  // The bytes are a good file, but the stated size of 8 is what counts.
  const SoundClip tooSmall = {tiny.data(), 8};
  PlayClip(&tooSmall);
  EXPECT_TRUE(device->Sounds().empty());

  // A header with no samples is still a whole file, so it plays.
  const SoundClip whole = {tiny.data(), static_cast<uint32_t>(tiny.size())};
  PlayClip(&whole);
  EXPECT_EQ(device->PlayingImage(), tiny.data());
  StopClips();
  // One entry for the play and one for the stop, which is recorded as a sound with a null image.
  ASSERT_EQ(device->Sounds().size(), 2u);
  EXPECT_EQ(device->Sounds().back().image, nullptr);
  EXPECT_EQ(device->PlayingImage(), nullptr);
}

}  // namespace
}  // namespace assets_test
