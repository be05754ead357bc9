// Sound through SDL's disk audio driver, which writes what the device would play to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/audio.h"
#include "tests/platform/sdl/sdl_env.h"
#include "tests/platform/wave_image.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::sdl::AudioPlayer;
using platform::sdl::AudioRequest;

using rz_test::ConstantWave;

class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    request_.sampleRate = 8000;
    request_.channels = 1;
    request_.bufferFrames = 256;
  }
  std::vector<int16_t> Output() {
    std::ifstream in(output_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return samples;
  }
  TempDir dir_;
  std::string output_ = dir_.Path() + "/out.raw";
  rz_test::ScopedEnv driver_{rz_test::DiskAudio(output_)};
  AudioRequest request_;
};

struct SampleRun {
  int16_t value;
  size_t count;
};

std::vector<SampleRun> Runs(const std::vector<int16_t>& samples) {
  std::vector<SampleRun> runs;
  for (int16_t sample : samples) {
    if (runs.empty() || runs.back().value != sample) {
      runs.push_back(SampleRun{sample, 0});
    }
    ++runs.back().count;
  }
  return runs;
}

// Waits, a generous while at most, for the audio thread to have taken some of the clip.
bool WaitUntilPlaying(AudioPlayer* player, size_t clipBytes) {
  for (int waited = 0; waited < 20000; waited += 5) {
    if (player->PendingBytes() < clipBytes) return true;
    usleep(5000);
  }
  return false;
}

TEST_F(DiskAudio, ClipStartsIsCutOffByTheNextAndStopLeavesSilence) {
  AudioPlayer player;
  std::string message;
  ASSERT_TRUE(player.Open(request_, &message)) << message;
  ASSERT_EQ(player.Spec().freq, 8000);
  ASSERT_EQ(player.Spec().channels, 1);
  const int frames = 8000 * 60;  // a minute each: neither ends by itself within the test
  const size_t clipBytes = frames * 2;
  std::vector<uint8_t> first = ConstantWave(8000, 1, 16, frames, 1000);
  std::string error;
  ASSERT_TRUE(player.Play(first.data(), &error)) << error;
  // The game's block may change or go once the call returns: nothing of it is read any more.
  std::fill(first.begin() + 44, first.end(), 0x7F);
  ASSERT_TRUE(WaitUntilPlaying(&player, clipBytes)) << "the first clip never started";
  {
    std::vector<uint8_t> second = ConstantWave(8000, 1, 16, frames, -2000);
    ASSERT_TRUE(player.Play(second.data(), &error)) << error;
  }  // freed here
  ASSERT_TRUE(WaitUntilPlaying(&player, clipBytes)) << "the second clip never started";
  player.Stop();
  EXPECT_EQ(player.PendingBytes(), 0u);
  usleep(100000);  // some silence after the stop, as a rule (not counted on)
  player.Close();

  std::vector<SampleRun> runs = Runs(Output());
  // Silence before the first clip and after the stop is there unless the machine was too busy
  // to play any; the clips themselves are there in order.
  if (!runs.empty() && runs.front().value == 0) runs.erase(runs.begin());
  if (!runs.empty() && runs.back().value == 0) runs.pop_back();
  ASSERT_EQ(runs.size(), 2u) << "the first clip, then the second, and nothing else";
  EXPECT_EQ(runs[0].value, 1000);
  EXPECT_LT(runs[0].count, static_cast<size_t>(frames)) << "the first clip was not cut off";
  EXPECT_EQ(runs[1].value, -2000);
  EXPECT_LT(runs[1].count, static_cast<size_t>(frames)) << "the stop did not stop";
}

TEST_F(DiskAudio, OtherFormatsAreConvertedAndBadImagesStopTheSound) {
  AudioPlayer player;
  std::string message;
  ASSERT_TRUE(player.Open(request_, &message)) << message;
  // One second of 8-bit stereo at 11025 Hz becomes one second of 16-bit mono at 8000 Hz. The
  // device is paused while it is measured, so the audio thread has taken none of it yet.
  std::vector<uint8_t> clip = ConstantWave(11025, 2, 8, 11025, 192);
  std::string error;
  SDL_PauseAudioDevice(player.Device(), 1);
  ASSERT_TRUE(player.Play(clip.data(), &error)) << error;
  size_t pending = player.PendingBytes();
  EXPECT_GT(pending, 8000u * 2 * 90 / 100);
  EXPECT_LT(pending, 8000u * 2 * 105 / 100);
  SDL_PauseAudioDevice(player.Device(), 0);
  ASSERT_TRUE(WaitUntilPlaying(&player, pending)) << "the clip never started";

  std::vector<uint8_t> notWave(64, 0);
  EXPECT_FALSE(player.Play(notWave.data(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(player.PendingBytes(), 0u) << "an unplayable clip cuts off the one before";
  player.Close();
  std::vector<int16_t> samples = Output();
  bool heard = false;
  for (int16_t sample : samples) {
    ASSERT_GE(sample, 0);  // 192 is above the 8-bit midpoint: never negative
    heard = heard || sample > 0;
  }
  EXPECT_TRUE(heard) << "nothing of the converted clip reached the device";
}

TEST(SilentAudio, NoDeviceMeansSilenceNotFailure) {
  rz_test::ScopedEnv driver(rz_test::EnvValues{{"SDL_AUDIODRIVER", "no-such-driver"}});
  AudioPlayer player;
  std::string message;
  EXPECT_FALSE(player.Open(AudioRequest(), &message));
  EXPECT_FALSE(message.empty());
  std::vector<uint8_t> clip = ConstantWave(8000, 1, 16, 100, 5);
  std::string error;
  EXPECT_TRUE(player.Play(clip.data(), &error));
  player.Stop();
  EXPECT_EQ(player.PendingBytes(), 0u);
}

}  // namespace

namespace {

// A player silent a while closes its device, so SDL's audio thread sleeps; a clip after that
// opens the device again and plays whole. A clip under way, or just ended, keeps the device.
TEST_F(DiskAudio, ASilentDeviceRestsAndTheNextClipOpensItAndPlaysWhole) {
  AudioPlayer player;
  std::string message;
  ASSERT_TRUE(player.Open(request_, &message)) << message;
  std::string error;
  const int frames = 8000 / 10;  // a tenth of a second
  std::vector<uint8_t> clip = ConstantWave(8000, 1, 16, frames, 700);
  ASSERT_TRUE(player.Play(clip.data(), &error)) << error;
  EXPECT_FALSE(player.Rest(SDL_GetTicks64())) << "a clip is under way";
  EXPECT_TRUE(player.Rest(SDL_GetTicks64() + 1000)) << "silent after its end";
  EXPECT_TRUE(player.Resting());
  EXPECT_TRUE(player.IsOpen()) << "the player still has its device";
  EXPECT_EQ(player.Device(), 0u) << "closed while it rests";
  EXPECT_FALSE(player.Rest(SDL_GetTicks64() + 2000)) << "resting already";

  std::vector<uint8_t> later = ConstantWave(8000, 1, 16, frames, -900);
  ASSERT_TRUE(player.Play(later.data(), &error)) << error;
  EXPECT_FALSE(player.Resting());
  EXPECT_NE(player.Device(), 0u);
  for (int waited = 0; waited < 20000 && player.PendingBytes() > 0; waited += 5) usleep(5000);
  EXPECT_EQ(player.PendingBytes(), 0u) << "the clip after the rest never played out";
  usleep(100000);
  player.Close();
  std::vector<SampleRun> runs = Runs(Output());
  size_t played = 0;
  for (const SampleRun& run : runs) {
    if (run.value == -900) played += run.count;
  }
  EXPECT_EQ(played, static_cast<size_t>(frames)) << "the clip after the rest, whole";
}

// Ready() opens a resting device at once (a key does it before the clip it causes).
TEST_F(DiskAudio, ReadyOpensARestingDevice) {
  AudioPlayer player;
  std::string message;
  ASSERT_TRUE(player.Open(request_, &message)) << message;
  EXPECT_TRUE(player.Ready(&message)) << "an open device is ready";
  ASSERT_TRUE(player.Rest(SDL_GetTicks64()));
  ASSERT_TRUE(player.Ready(&message)) << message;
  EXPECT_FALSE(player.Resting());
  EXPECT_NE(player.Device(), 0u);
  EXPECT_EQ(player.Rests(), 1u);
}

}  // namespace
