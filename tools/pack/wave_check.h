// Whether bytes of a clip entry are a WAV file the game's player may be handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rz::pack {

struct WaveReport {
    std::string fault;        // empty when the file is fine
    uint64_t fileBytes = 0;   // RIFF size + 8
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataBytes = 0;
};

// Checks a RIFF/WAVE PCM file at the start of `bytes` (the entry, `size` bytes as far as the next
// entry) against the clip block of `blockBytes`: the RIFF size must fit both the block and the
// entry, every chunk must lie inside the RIFF size, and there must be a PCM "fmt " and a "data".
WaveReport CheckWave(const uint8_t* bytes, std::size_t size, std::size_t blockBytes);

}  // namespace rz::pack
