// PNG files for the pack tool's tests, through libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace assets_test {

// Writes width x height RGBA pixels (rows top first) as an 8-bit RGBA PNG; returns false on failure.
bool WriteRgbaPng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads a PNG as 8-bit RGB; empty when it cannot be read.
std::vector<uint8_t> ReadRgbPng(const std::filesystem::path& path, int* width, int* height);

}  // namespace assets_test
