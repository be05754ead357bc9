// Clip playing: only a block that holds a whole RIFF/WAVE PCM file reaches the player.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "shell/clip.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

using ClipTest = AssetTest;

struct ClipCase {
  const char* what;
  std::function<void(Bytes&)> damage;  // applied to a 100-sample WAV in a 200-byte block
  bool plays;
};

TEST_F(ClipTest, OnlyCompleteWaveFilesArePlayed) {
  const ClipCase cases[] = {
      {"a whole file with room to spare", [](Bytes&) {}, true},
      {"a file that fills its block exactly", [](Bytes& b) { PutU32(b, 4, 192); PutU32(b, 40, 156); }, true},
      {"an odd chunk padded before the data",
       [](Bytes& b) {
         // fmt, then a 3-byte "note" chunk with its pad byte, then data.
         Bytes moved(b.begin() + 36, b.begin() + 144);
         const Bytes note = {'n', 'o', 't', 'e', 3, 0, 0, 0, 1, 2, 3, 0};
         std::copy(note.begin(), note.end(), b.begin() + 36);
         std::copy(moved.begin(), moved.end(), b.begin() + 48);
         PutU32(b, 4, 4 + 24 + 12 + 8 + 100);
       },
       true},
      {"all zero, as a missing entry leaves it", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, false},
      {"no RIFF", [](Bytes& b) { std::memcpy(b.data(), "RIFX", 4); }, false},
      {"not WAVE", [](Bytes& b) { std::memcpy(b.data() + 8, "AVI ", 4); }, false},
      {"RIFF size past the block", [](Bytes& b) { PutU32(b, 4, 193); }, false},
      {"RIFF size far past the block", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFF0u); }, false},
      {"data chunk past the RIFF size", [](Bytes& b) { PutU32(b, 40, 101); }, false},
      {"data chunk size that wraps", [](Bytes& b) { PutU32(b, 40, 0xFFFFFFFFu); }, false},
      {"fmt chunk too short", [](Bytes& b) { PutU32(b, 16, 8); }, false},
      {"not PCM", [](Bytes& b) { PutU16(b, 20, 3); }, false},
      {"no channels", [](Bytes& b) { PutU16(b, 22, 0); }, false},
      {"no fmt chunk", [](Bytes& b) { std::memcpy(b.data() + 12, "junk", 4); }, false},
      {"no data chunk", [](Bytes& b) { std::memcpy(b.data() + 36, "list", 4); }, false},
      {"a RIFF size too small for the form", [](Bytes& b) { PutU32(b, 4, 2); }, false},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block(200, 0xCC);
    const Bytes wav = Wav(100);
    std::copy(wav.begin(), wav.end(), block.begin());
    c.damage(block);
    const SoundClip clip = {block.data(), static_cast<uint32_t>(block.size())};
    const size_t before = device->Sounds().size();
    PlayClip(&clip);
    if (c.plays) {
      ASSERT_EQ(device->Sounds().size(), before + 1);
      EXPECT_EQ(device->Sounds().back().image, block.data());
    } else {
      EXPECT_EQ(device->Sounds().size(), before);
    }
    EXPECT_EQ(IsCompleteWave(block.data(), static_cast<uint32_t>(block.size())), c.plays);
  }
}

TEST_F(ClipTest, AbsentClipsPlayNothingAndStopStopsAll) {
  const SoundClip absent = {nullptr, 3000};
  PlayClip(&absent);
  PlayClip(nullptr);
  Bytes tiny = Wav(0);
  const SoundClip tooSmall = {tiny.data(), 8};
  PlayClip(&tooSmall);
  EXPECT_TRUE(device->Sounds().empty());

  const SoundClip whole = {tiny.data(), static_cast<uint32_t>(tiny.size())};
  PlayClip(&whole);
  EXPECT_EQ(device->PlayingImage(), tiny.data());
  StopClips();
  ASSERT_EQ(device->Sounds().size(), 2u);
  EXPECT_EQ(device->Sounds().back().image, nullptr);
  EXPECT_EQ(device->PlayingImage(), nullptr);
}

}  // namespace
}  // namespace assets_test
