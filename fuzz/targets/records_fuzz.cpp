// A records file as the game loads it, drawn on the level list and carried through a solve on
// the play screen (which compares against the records and saves them). The first 800 bytes are
// the file as far as the game reads it; 8 more, when there, give the solve's flips and frames.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "fuzz/targets/fuzz_files.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "shell/keys.h"

namespace {

std::string Graph() { return fuzz::ScratchDirectory() + "/Graph"; }

// The default pack, once: the screens draw with the real pictures and font.
void StartOnce(platform::HeadlessDevice* device) {
  std::filesystem::create_directories(Graph());
  for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
    std::filesystem::copy_file(std::string(RZ_FUZZ_PACK_DIR) + "/" + name, Graph() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  platform::InstallDevice(device);
  platform::ResetPlatform();
  device->SetRoot(fuzz::ScratchDirectory());
  device->SetModulePath(u"\\razezade.exe");
  ResolveDataDirectory();
  InitKeyInput();
  CreateBackBuffer();
  LoadAssets();
}

int32_t Int32At(const uint8_t* bytes) {
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void Press(short key) {
  HandleKeyDown(static_cast<WORD>(key));
  PlayScreenFrame();
  HandleKeyUp(static_cast<WORD>(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::HeadlessDevice device;
  static const bool started = (StartOnce(&device), true);
  (void)started;
  fuzz::WriteWholeFile(Graph() + "/KQhighscore.dat", data, size);
  ResetRecords();
  LoadRecords();

  uint32_t mix = 0;
  for (size_t i = 0; i < size; ++i) mix = mix * 31 + data[i];
  CurrentScreen = ScreenLevelSelect;
  // The list from anywhere in its range, the first and last rows' edges included.
  LevelListTop = static_cast<int32_t>(mix % (LevelListTopMax - LevelListTopMin + 1)) + LevelListTopMin;
  LevelSelectScreenFrame();

  // Two flips from an empty board solve it: the first lights a pattern, the second clears it.
  const int level = static_cast<int>(mix % LevelCount);
  StartLevel(level);
  std::memset(Board, 0, sizeof Board);
  const uint8_t* extra = size >= 808 ? data + 800 : nullptr;
  Press(KeyCodeList.vkStart);
  if (extra != nullptr) {
    FlipCount = static_cast<int32_t>(static_cast<uint32_t>(Int32At(extra)) % (FlipLimit + 1));
    PlayFrameCount = static_cast<int32_t>(static_cast<uint32_t>(Int32At(extra + 4)) % (PlayFrameLimit + 1));
  }
  Press(KeyCodeList.vkStart);
  PlayScreenFrame();
  return 0;
}
