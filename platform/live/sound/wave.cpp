/*
 * Turns a WAV image in memory into a WaveClip that describes its playable samples. ReadWaveLayout
 * finds the format and data, FaultText puts its fault into words, and ParseWave then applies the
 * playback limits before filling the clip. A refusal goes through Fail and leaves *clip untouched.
 */
#include "platform/live/sound/wave.h"

#include "shell/wave.h"

namespace platform::live {

namespace {

// Returns false so that a refusal is a single return statement; a null error just drops the
// reason.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) {
    *error = why;
  }
  return false;
}

const char* FaultText(WaveFault fault) {
  switch (fault) {
    case WaveTooShort: return "shorter than a RIFF header";
    case WaveNotRiff:
    case WaveNotWave: return "not a RIFF/WAVE image";
    case WaveRiffTooSmall: return "RIFF size too small";
    case WavePastLimit: return "RIFF size past the end of the block";
    case WaveChunkPastEnd: return "a chunk runs past the end of the file";
    case WaveFormatTooShort: return "fmt chunk too short";
    case WaveNotPcm: return "not PCM";
    case WaveNoChannels: return "no channels";
    case WaveNoSampleRate: return "no sample rate";
    case WaveBadSampleBits: return "bits per sample not a whole number of bytes";
    case WaveNoFormat: return "no fmt chunk";
    case WaveNoData: return "no data chunk";
    case WaveWhole: break;
  }
  return "";
}

}  // namespace

bool ParseWave(const uint8_t* image, size_t limit, WaveClip* clip, std::string* error) {
  // The layout is the one the game's clip check reads, so the desktop plays exactly the files the
  // game hands on; what SDL can play is the narrower question after it.
  WaveLayout layout;
  const WaveFault fault = ReadWaveLayout(image, limit, &layout);
  if (fault != WaveWhole) {
    return Fail(error, FaultText(fault));
  }
  if (layout.channels > 8) {
    return Fail(error, "unsupported channel count");
  }
  // The upper bound also keeps the rate within int for the cast below.
  if (layout.sampleRate < 1000 || layout.sampleRate > 384000) {
    return Fail(error, "unsupported sample rate");
  }
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) {
    return Fail(error, "only 8- and 16-bit samples are played");
  }
  WaveClip found;
  found.channels = layout.channels;
  found.sampleRate = static_cast<int>(layout.sampleRate);
  found.bitsPerSample = layout.bitsPerSample;
  const size_t frame = static_cast<size_t>(found.channels) * (found.bitsPerSample / 8);
  // Points into image without copying, so the image must outlive the use of the clip.
  found.samples = image + layout.dataOffset;
  // Drops a trailing partial frame: 16-bit stereo has 4-byte frames, so 1003 data bytes give 1000.
  found.bytes = static_cast<size_t>(layout.dataBytes - layout.dataBytes % frame);
  *clip = found;
  return true;
}

}  // namespace platform::live
