/*
 * Walks the chunks of a RIFF/WAVE image and returns at the first thing wrong. The outer header is
 * checked first, then a single loop steps from chunk to chunk, and the two flags it sets settle
 * whether anything needed is lacking. Results go into the caller's layout along the way, so a
 * refused file still leaves the values read so far.
 */
#include "shell/wave.h"

#include <cstring>

namespace {

constexpr uint16_t WaveFormatPcm = 1;

uint32_t ReadUint32Le(const uint8_t* bytes) {
  // Each byte is widened before its shift; a plain byte promotes to int, where a top byte of 0x80
  // or more would reach the sign bit.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

uint16_t ReadUint16Le(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

WaveFault CheckFormat(const uint8_t* chunk, uint64_t size, WaveLayout* layout, bool first) {
  if (size < 16) return WaveFormatTooShort;
  const uint16_t format = ReadUint16Le(chunk);
  const uint16_t channels = ReadUint16Le(chunk + 2);
  const uint32_t sampleRate = ReadUint32Le(chunk + 4);
  const uint16_t bitsPerSample = ReadUint16Le(chunk + 14);
  // Stored before the checks below, so a refused format can still be reported.
  if (first) {
    layout->formatTag = format;
    layout->channels = channels;
    layout->sampleRate = sampleRate;
    layout->bitsPerSample = bitsPerSample;
  }
  if (format != WaveFormatPcm) return WaveNotPcm;
  if (channels == 0) return WaveNoChannels;
  if (sampleRate == 0) return WaveNoSampleRate;
  if (bitsPerSample == 0 || bitsPerSample % 8 != 0) return WaveBadSampleBits;
  return WaveWhole;
}

}  // namespace

// A player goes by the file's own header, so the header must be true of the bytes there are.
WaveFault ReadWaveLayout(const uint8_t* bytes, uint64_t limit, WaveLayout* layout) {
  memset(layout, 0, sizeof *layout);
  if (bytes == nullptr || limit < 12) return WaveTooShort;
  if (memcmp(bytes, "RIFF", 4) != 0) return WaveNotRiff;
  if (memcmp(bytes + 8, "WAVE", 4) != 0) return WaveNotWave;
  // Summed in 64 bits: a size of 0xFFFFFFFF would wrap to 7 in 32.
  const uint64_t riffEnd = uint64_t{ReadUint32Le(bytes + 4)} + 8;
  layout->fileBytes = riffEnd;
  if (riffEnd < 12) return WaveRiffTooSmall;
  if (riffEnd > limit) return WavePastLimit;
  bool haveFormat = false;
  bool haveData = false;
  uint64_t at = 12;
  // Fewer than 8 bytes left over cannot hold a chunk header and are ignored.
  while (at + 8 <= riffEnd) {
    const uint64_t size = ReadUint32Le(bytes + at + 4);
    const uint64_t end = at + 8 + size;
    if (end > riffEnd || memcmp(bytes + at, "fmt ", 4) == 0) {
      layout->faultOffset = at;
      memcpy(layout->faultId, bytes + at, 4);
      layout->faultSize = size;
    }
    if (end > riffEnd) return WaveChunkPastEnd;
    if (memcmp(bytes + at, "fmt ", 4) == 0) {
      const WaveFault fault = CheckFormat(bytes + at + 8, size, layout, !haveFormat);
      if (fault != WaveWhole) return fault;
      haveFormat = true;
    } else if (memcmp(bytes + at, "data", 4) == 0 && !haveData) {
      layout->dataOffset = at + 8;
      layout->dataBytes = size;
      haveData = true;
    }
    // A 5-byte chunk at 36 ends at 49, so the next starts at 50.
    at = end + (size & 1);  // chunks are padded to an even length
  }
  if (!haveFormat) return WaveNoFormat;
  if (!haveData) return WaveNoData;
  return WaveWhole;
}
