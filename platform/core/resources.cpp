// Resources built into the executable. The registry is a function-local static so that generated
// sources may register from their static initializers in any order.
#include <map>
#include <utility>

#include "platform/resources.h"

namespace platform {

namespace {
std::map<std::pair<uint32_t, uint32_t>, ResourceImage>& Registry() {
  static std::map<std::pair<uint32_t, uint32_t>, ResourceImage> registry;
  return registry;
}
}  // namespace

bool RegisterResource(uint32_t type, uint32_t id, const uint8_t* bytes, size_t size) {
  Registry()[{type, id}] = ResourceImage{bytes, size};
  return true;
}

const ResourceImage* FindResourceImage(uint32_t type, uint32_t id) {
  auto& registry = Registry();
  auto found = registry.find({type, id});
  return found == registry.end() ? nullptr : &found->second;
}

}  // namespace platform
