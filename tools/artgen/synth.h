// The three sounds, made by a small synthesiser from recipes in code, written as PCM WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

constexpr int kSampleRate = 22050;  // 16-bit mono throughout

struct Sound {
  std::string name;            // file name without extension
  size_t byte_limit;           // the game's block for the clip: the whole file must fit
  std::vector<int16_t> samples;
};

// startup (a short rising jingle), select (a crisp blip), click (a flip's tock).
std::vector<Sound> AllSounds();

// RIFF/WAVE with a 16-byte PCM fmt chunk and one data chunk. Throws naming the file on failure.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace artgen
