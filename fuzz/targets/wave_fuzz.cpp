// WAV blocks: the game's clip check on a block of the input's size, then the desktop's parser and
// its conversion to the output format, reading every sample it reports.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/audio.h"
#include "platform/live/sound/wave.h"
#include "shell/clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The block on the heap and exactly as large as the input, so a read past it is caught.
  std::vector<uint8_t> block(data, data + size);
  const uint32_t blockSize = static_cast<uint32_t>(size);
  if (!IsCompleteWave(block.data(), blockSize)) return 0;
  platform::live::WaveClip clip;
  std::string error;
  // As the desktop reads a block that the game has checked: no limit but the header's own sizes.
  if (!platform::live::ParseWave(block.data(), SIZE_MAX, &clip, &error)) return 0;
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < clip.bytes; ++i) sum = static_cast<uint8_t>(sum + clip.samples[i]);
  SDL_AudioSpec output{};
  output.freq = 44100;
  output.format = AUDIO_S16LSB;
  output.channels = 2;
  std::vector<Uint8> converted;
  platform::sdl::ConvertWave(block.data(), output, &converted, &error);
  return 0;
}
