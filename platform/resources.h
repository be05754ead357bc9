// Resources built into the executable, found by id as on the device (LoadIconW).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kResourceGroupIcon = 14;

struct ResourceImage {
  const uint8_t* bytes;
  size_t size;
};

// Executables register their resources before main() runs, from a generated source. Returns true.
bool RegisterResource(uint32_t type, uint32_t id, const uint8_t* bytes, size_t size);
// The registered image, or null.
const ResourceImage* FindResourceImage(uint32_t type, uint32_t id);

}  // namespace platform
