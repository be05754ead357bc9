// Small packs, pictures and WAV files made by the tests themselves, and a fixture that runs each
// case on a fresh headless device rooted in a temporary directory, with the executable at
// \Program Files\Puzzle\game.exe, so the data directory is <root>/Program Files/Puzzle/Graph.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_device.h"
#include "tests/support/temp_dir.h"

namespace assets_test {

using Bytes = std::vector<uint8_t>;

// One 28-byte index record. nameField is copied into the 20-byte field as it is (up to 20 bytes),
// the rest of the field is zero, so a 20-byte name has no NUL.
Bytes IndexRecord(const std::string& nameField, int32_t offset, int32_t third = 0);

// An index and a data file under construction.
struct PackImage {
  Bytes index;
  Bytes data;
  // Appends the bytes to the data file and a record for them to the index; returns the offset.
  int32_t Add(const std::string& name, const Bytes& bytes);
  // A record only, with any offset.
  void AddRecord(const std::string& nameField, int32_t offset, int32_t third = 0);
};

using Bgr = std::array<uint8_t, 3>;  // a colour-map entry: blue, green, red

// A colour-mapped TGA in the pack's layout, w x h, with indexAt(x, y) for y from the top; the
// header's size may claim something else. Colour-map entries beyond the list are zero.
Bytes Tga(int w, int h, const std::vector<Bgr>& colourMap, const std::function<uint8_t(int, int)>& indexAt,
          int headerWidth = -1, int headerHeight = -1);

// A PCM RIFF/WAVE file: 8-bit mono 8000 Hz with dataBytes of samples (a rising ramp).
Bytes Wav(uint32_t dataBytes);
// Little-endian stores into a byte image, for damaging fixtures.
void PutU32(Bytes& bytes, size_t at, uint32_t value);
void PutU16(Bytes& bytes, size_t at, uint16_t value);

// The Rgb565 value the game makes of a colour-map entry.
uint16_t Rgb565Of(const Bgr& colour);

class AssetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path GraphDir() const;
  void WriteGraphFile(const std::string& name, const Bytes& bytes) const;
  Bytes ReadGraphFile(const std::string& name) const;
  bool GraphFileExists(const std::string& name) const;
  // Writes vornsel.idx and vornsel.dat into the data directory.
  void WritePack(const PackImage& pack) const;
  // Resolves the data directory and opens its pack in slot 0, as loading does.
  void OpenGraphPack() const;

  std::unique_ptr<platform::HeadlessDevice> device;
  std::unique_ptr<TempDir> rootDir;
  std::filesystem::path root;
};

// Puts every program-wide object of the asset store and the font back to its start-up state.
void ResetAssetState();

}  // namespace assets_test
