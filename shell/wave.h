// The RIFF/WAVE file layout, read from a file image in memory: what the clip check asks of a block
// before the player is handed it, and what the tools and the desktop's player read of the same file.
#pragma once

#include <cstdint>

// The first thing found wrong, in the order the reader looks; WaveWhole when nothing is.
enum WaveFault {
  WaveWhole = 0,
  WaveTooShort,         // fewer than 12 bytes to read
  WaveNotRiff,          // no "RIFF" at the start
  WaveNotWave,          // the RIFF form is not "WAVE"
  WaveRiffTooSmall,     // the RIFF size leaves no room for the form
  WavePastLimit,        // the RIFF size runs past the bytes there are to read
  WaveChunkPastEnd,     // a chunk claims bytes past the end of the RIFF file
  WaveFormatTooShort,   // a "fmt " chunk of fewer than 16 bytes
  WaveNotPcm,           // a format tag other than PCM (1)
  WaveNoChannels,
  WaveNoSampleRate,
  WaveBadSampleBits,    // no bits per sample, or not a whole number of bytes
  WaveNoFormat,         // no "fmt " chunk
  WaveNoData            // no "data" chunk
};

struct WaveLayout {
  uint64_t fileBytes;       // the RIFF size + 8, once read
  // The first "fmt " chunk's fields (every one must be PCM).
  uint16_t formatTag;
  uint16_t channels;
  uint32_t sampleRate;
  uint16_t bitsPerSample;
  // The first "data" chunk: where its samples start and how many bytes it claims.
  uint64_t dataOffset;
  uint64_t dataBytes;
  // The chunk found at fault: its offset, its id and the size it claims.
  uint64_t faultOffset;
  char faultId[4];
  uint64_t faultSize;
};

// Reads the file at the start of `bytes`, of which `limit` may be read: a RIFF file that ends
// within the limit, with a PCM format chunk and a data chunk, every chunk inside the file. The
// layout is filled as far as the reader got.
WaveFault ReadWaveLayout(const uint8_t* bytes, uint64_t limit, WaveLayout* layout);
