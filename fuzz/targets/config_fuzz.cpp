// The configuration manager's document: any UTF-16 text (the input's byte pairs, little-endian)
// is applied whole or not at all, and never read past its end.
#include <cstdint>
#include <vector>

#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<WCHAR> document(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) {
    document[i / 2] = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
  }
  platform::HeadlessDevice device;
  platform::InstallDevice(&device);
  platform::ResetPlatform();
  LPWSTR result = reinterpret_cast<LPWSTR>(1);
  DMProcessConfigXML(document.data(), CFGFLAG_PROCESS, &result);
  if (result != nullptr) __builtin_trap();  // no result document is ever made
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
  return 0;
}
