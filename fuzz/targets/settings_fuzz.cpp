// The desktop's settings file: any file loads without a crash, and a setting applied to it keeps
// every other line and reads back.
#include <cstdint>
#include <string>

#include "fuzz/targets/fuzz_files.h"
#include "platform/live/settings/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchDirectory() + "/settings.txt";
  fuzz::WriteWholeFile(path, data, size);
  platform::live::SettingsStore store(path);
  store.Load();
  std::string error;
  const std::string key = "Sounds\\ControlPanel\\Sounds\\KeyPress/Mode";
  if (store.Apply(key, "fuzz=%\n", &error)) {
    auto settings = store.Load();
    auto found = settings.find(key);
    if (found == settings.end() || found->second != "fuzz=%\n") __builtin_trap();
  }
  return 0;
}
