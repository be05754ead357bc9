#include "tools/common/game_pack.h"

#include <fstream>
#include <stdexcept>

#include "assets/pack.h"
#include "assets/picture.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "tools/common/pack_index.h"
#include "tools/common/read_file.h"

namespace rz::tools {

GamePack::GamePack(const std::filesystem::path& packDir)
    : device_(std::make_unique<platform::HeadlessDevice>()) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::absolute(packDir, error);
  device_->SetRoot((error ? packDir : root).string());
  platform::InstallDevice(device_.get());
  platform::ResetPlatform();
  OpenPack(u"\\vornsel.idx", u"\\vornsel.dat", 0);
}

GamePack::~GamePack() {
  ClosePack(0);
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
}

std::optional<uint32_t> GamePack::EntryOffset(const std::string& name) {
  const HANDLE data = FindPackEntry(name.c_str());
  if (data == INVALID_HANDLE_VALUE) return std::nullopt;
  const DWORD at = SetFilePointer(data, 0, nullptr, FILE_CURRENT);
  if (at == INVALID_SET_FILE_POINTER) return std::nullopt;
  return at;
}

std::vector<uint8_t> GamePack::Read(const std::string& name, std::size_t count) {
  std::vector<uint8_t> bytes;
  const HANDLE data = FindPackEntry(name.c_str());
  if (data == INVALID_HANDLE_VALUE || count > 0xFFFFFFFFu) return bytes;
  bytes.resize(count);
  DWORD got = 0;
  if (!ReadFile(data, bytes.data(), static_cast<DWORD>(count), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

std::optional<std::vector<uint16_t>> GamePack::Picture(const std::string& name, int width,
                                                       int height) {
  if (width < 0 || height < 0) return std::nullopt;
  std::vector<uint16_t> pixels(std::size_t(width) * std::size_t(height));
  if (!DecodePicture(name.c_str(), width, height, pixels.data())) return std::nullopt;
  return pixels;
}

std::vector<uint8_t> ReadPackEntryBytes(const std::filesystem::path& packDir,
                                        const std::string& name, std::size_t count) {
  // The game finds nothing in a pack it cannot read; the walker says why, naming the file.
  const std::filesystem::path indexPath = packDir / kPackIndexName;
  const std::filesystem::path dataPath = packDir / kPackDataName;
  const std::optional<PackRecord> record = FindPackRecord(ReadPackIndex(indexPath), name);
  if (!record) throw std::runtime_error(indexPath.string() + ": no entry named \"" + name + "\"");
  if (record->offset < 0) {
    throw std::runtime_error(indexPath.string() + ": entry \"" + name + "\" has negative offset " +
                             std::to_string(record->offset));
  }
  RefuseDirectory(dataPath);
  if (!std::ifstream(dataPath, std::ios::binary)) {
    throw std::runtime_error(dataPath.string() + ": cannot open for reading");
  }
  GamePack game(packDir);
  return game.Read(name, count);
}

}  // namespace rz::tools
