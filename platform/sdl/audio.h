// Sound on SDL audio: one clip at a time, converted to the device's format when it is handed over,
// so the audio thread only ever reads our own copy and never the game's block.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <SDL.h>

namespace platform::sdl {

struct AudioRequest {
  int sampleRate = 44100;
  int channels = 2;
  int bufferFrames = 512;  // about 12 ms at 44.1 kHz: a click starts with the key
};

// Converts a WAV image to the output format (same format: a plain copy). The image's header sizes
// bound every read: the game has checked them against its block.
bool ConvertWave(const uint8_t* wavImage, const SDL_AudioSpec& output, std::vector<Uint8>* out,
                 std::string* error);

class AudioPlayer {
 public:
  AudioPlayer() = default;
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Opens the default output. Without a device the player stays silent and says why in *message.
  bool Open(const AudioRequest& request, std::string* message);
  void Close();
  // Whether the player has a device: open, or resting and ready to open again.
  bool IsOpen() const { return device_ != 0 || resting_; }

  // SDL's audio thread wakes for every buffer, paused or not, silent or not (about 90 times a
  // second); only a closed device lets it sleep. So a player that has been silent a while closes
  // its device (Rest, which blocks about a buffer's time while the thread ends) and opens the same
  // again when a clip may come (Ready: a tenth of a millisecond on SDL's dummy and disk drivers).
  // Play opens it too. Rest is false, doing nothing, while a clip plays or has just ended.
  bool Rest(uint64_t nowMs);
  bool Resting() const { return resting_; }
  bool Ready(std::string* message);
  uint64_t Rests() const { return rests_; }
  uint64_t LongestReadyMicros() const { return longestReady_; }
  // The clip under way has ended (its length after it was handed over, and a buffer more).
  bool SilentAt(uint64_t nowMs) const { return nowMs >= silentFrom_; }
  SDL_AudioDeviceID Device() const { return device_; }  // 0 when silent
  const SDL_AudioSpec& Spec() const { return spec_; }

  // Starts the clip at once, cutting off the one playing. An image that is not a playable WAV
  // stops the sound and leaves silence; *error says why.
  bool Play(const uint8_t* wavImage, std::string* error);
  // Immediate: once this returns, the audio thread plays nothing of the old clip.
  void Stop();

  // Frames of the current clip still to play (for tests).
  size_t PendingBytes();

 private:
  static void Callback(void* self, Uint8* stream, int length);

  bool OpenDevice(std::string* message);

  SDL_AudioDeviceID device_ = 0;
  AudioRequest request_;
  bool resting_ = false;
  uint64_t rests_ = 0;
  uint64_t longestReady_ = 0;
  uint64_t silentFrom_ = 0;  // SDL_GetTicks64() from which the last clip has ended
  SDL_AudioSpec spec_{};
  std::vector<Uint8> clip_;  // guarded by the audio device lock
  size_t position_ = 0;
};

}  // namespace platform::sdl
