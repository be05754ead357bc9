// Small files made by the tests themselves: whole-file writes and packs, in a scratch directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace rz::testing {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One 28-byte index record: `field` fills the 20-byte name field from its start (the rest zero),
// so a test can write a name with or without its NUL.
inline std::string PackRecordBytes(const std::string& field, int32_t offset, int32_t third = 0) {
  std::string record(28, '\0');
  record.replace(0, field.size() < 20 ? field.size() : 20, field.substr(0, 20));
  for (int i = 0; i < 4; ++i) {
    record[std::size_t(20 + i)] = char(uint32_t(offset) >> (8 * i));
    record[std::size_t(24 + i)] = char(uint32_t(third) >> (8 * i));
  }
  return record;
}

// A pack directory: the given index records and data bytes.
inline void WritePack(const std::filesystem::path& dir, const std::string& index,
                      const std::string& data) {
  std::filesystem::create_directories(dir);
  WriteFile(dir / "vornsel.idx", index);
  WriteFile(dir / "vornsel.dat", data);
}

}  // namespace rz::testing
