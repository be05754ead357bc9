// The pack as loading reads it: index and data through OpenPack, FindPackEntry, ReadPackEntry,
// DecodePicture, the font, the clips and the level table. The input is a 2-byte little-endian
// index length, the index, then the data file.
#include <cstdint>
#include <filesystem>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "fuzz/targets/fuzz_files.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::HeadlessDevice device;
  static const std::string graph = fuzz::ScratchDirectory() + "/Graph";
  static const bool ready = [] {
    std::filesystem::create_directories(graph);
    return true;
  }();
  (void)ready;
  size_t indexSize = size >= 2 ? (data[0] | data[1] << 8) : 0;
  const uint8_t* index = data + (size >= 2 ? 2 : size);
  const size_t rest = size - (size >= 2 ? 2 : size);
  if (indexSize > rest) indexSize = rest;
  fuzz::WriteWholeFile(graph + "/vornsel.idx", index, indexSize);
  fuzz::WriteWholeFile(graph + "/vornsel.dat", index + indexSize, rest - indexSize);
  std::filesystem::remove(graph + "/KQhighscore.dat");

  platform::InstallDevice(&device);
  platform::ResetPlatform();
  device.SetRoot(fuzz::ScratchDirectory());
  device.SetModulePath(u"\\razezade.exe");
  ResolveDataDirectory();
  CreateBackBuffer();
  LoadAssets();
  ReleaseAssets();
  ReleaseBackBuffer();
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
  return 0;
}
