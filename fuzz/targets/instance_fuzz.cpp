// The single-instance request line: any line decodes to a find request or is refused, and what
// decodes encodes back to a request that decodes the same.
#include <cstdint>
#include <string>

#include "platform/sdl/instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::u16string className;
  std::u16string title;
  if (!platform::sdl::DecodeFindRequest(line, &className, &title)) return 0;
  std::u16string againClass;
  std::u16string againTitle;
  std::string encoded = platform::sdl::EncodeFindRequest(className, title);
  encoded.pop_back();  // the request's line end, which the holder takes off before decoding
  if (!platform::sdl::DecodeFindRequest(encoded, &againClass, &againTitle) ||
      againClass != className || againTitle != title) {
    __builtin_trap();
  }
  return 0;
}
