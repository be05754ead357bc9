/*
 * Runs the game's own pack code on a folder of the host. The constructor installs a headless
 * device and opens the pack in slot 0; the other methods then work on the handles kept in that
 * slot. EntryOffset and Read both rely on FindPackEntry leaving the data file positioned at the
 * entry, while the size methods seek to the end and back. ReadPackEntryBytes first checks both
 * files itself, so that a failure has a message, and only then builds a GamePack.
 */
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

namespace {

// Folds "." and ".." by text alone, without resolving links. If the absolute path cannot be
// formed, the path comes back as given.
std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal();
}

// The size of an open file, the position left at its start.
std::optional<uint64_t> SizeOf(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LONG high = 0;
  const DWORD low = SetFilePointer(file, 0, &high, FILE_END);
  // 0xFFFFFFFF is also a valid low half of a large size, so only the last error tells a failure
  // from a result.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return std::nullopt;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // The cast to uint32_t keeps the high half from sign-extending. With high 1 and low 5 the size
  // is 4294967301.
  return uint64_t(uint32_t(high)) << 32 | low;
}

}  // namespace

GamePack::GamePack(const std::filesystem::path& packDir) : GamePack(packDir, packDir) {}

GamePack::GamePack(const std::filesystem::path& root, const std::filesystem::path& packDir)
    : device_(std::make_unique<platform::HeadlessDevice>()) {
  // The root is set and the device installed before DevicePathFor and OpenPack, which work through
  // the installed device.
  device_->SetRoot(Absolute(root).string());
  platform::InstallDevice(device_.get());
  platform::ResetPlatform();
  std::u16string folder = platform::DevicePathFor(Absolute(packDir).string());
  if (folder.empty()) return;  // not under the root: the game finds nothing there
  // The root folder already is a backslash; left in place, it would double the one put before each
  // file name.
  if (folder == u"\\") folder.clear();
  OpenPack((folder + u"\\vornsel.idx").c_str(), (folder + u"\\vornsel.dat").c_str(), 0);
}

std::optional<uint64_t> GamePack::IndexSize() { return SizeOf(ResourcePack[0].indexFile); }

std::optional<uint64_t> GamePack::DataSize() { return SizeOf(ResourcePack[0].dataFile); }

std::vector<uint8_t> GamePack::IndexBytes() {
  std::vector<uint8_t> bytes;
  const std::optional<uint64_t> size = IndexSize();
  // ReadFile takes a 32-bit count, so a larger size would be cut short by the cast.
  if (!size || *size > 0xFFFFFFFFu) return bytes;
  bytes.resize(std::size_t(*size));
  DWORD got = 0;
  // A failed read counts as zero bytes, so the result is empty rather than zero-filled.
  if (!ReadFile(ResourcePack[0].indexFile, bytes.data(), DWORD(bytes.size()), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

// Undoes the constructor in reverse. device_ is destroyed only after this body, so the installed
// pointer is cleared while the device still exists.
GamePack::~GamePack() {
  ClosePack(0);
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
}

std::optional<uint32_t> GamePack::EntryOffset(const std::string& name) {
  const HANDLE data = FindPackEntry(name.c_str());
  if (data == INVALID_HANDLE_VALUE) return std::nullopt;
  // Moving by 0 from the current position changes nothing and returns the position the lookup
  // left.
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
  // A negative side would turn into a huge size_t in the allocation below.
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
  // Opening a directory as a stream can succeed on some systems, so the open test below would not
  // catch it.
  RefuseDirectory(dataPath);
  if (!std::ifstream(dataPath, std::ios::binary)) {
    throw std::runtime_error(dataPath.string() + ": cannot open for reading");
  }
  // This takes over the one device and slot 0, so the caller must not hold a GamePack of its own.
  GamePack game(packDir);
  return game.Read(name, count);
}

}  // namespace rz::tools
