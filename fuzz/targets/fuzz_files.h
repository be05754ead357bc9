// What the fuzz targets share: one private scratch folder per process (in memory where the host
// has /dev/shm), and writing an input there as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The folder, made on first use and removed when the process ends.
const std::string& ScratchDirectory();

// Writes bytes to the file (replacing it); false when the host refuses.
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size);

}  // namespace fuzz
