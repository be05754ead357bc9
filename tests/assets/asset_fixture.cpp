/*
 * Builds packs, pictures and sounds in memory and puts them on a temporary disk for the asset
 * tests. The builders return plain byte vectors, which a test may damage with the Put functions
 * before PackImage gathers them into an index and a data image. WritePack then stores both images
 * where the game's own path code will look for them. The game keeps its assets in globals, so the
 * fixture resets these both before and after each case.
 */
#include "tests/assets/asset_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "assets/level_table.h"
#include "assets/pack.h"
#include "assets/records.h"
#include "draw/font.h"
#include "game/frame_loop.h"
#include "platform/host_interface.h"

namespace assets_test {

Bytes IndexRecord(const std::string& nameField, int32_t offset, int32_t third) {
  Bytes record(28, 0);
  // A name over 20 characters is cut here, so it cannot run into the offset at byte 20.
  std::copy_n(nameField.begin(), std::min<size_t>(nameField.size(), 20), record.begin());
  // The cast keeps the bit pattern, so a test can store a negative offset such as -1 as FF FF FF
  // FF.
  PutU32(record, 20, static_cast<uint32_t>(offset));
  PutU32(record, 24, static_cast<uint32_t>(third));
  return record;
}

int32_t PackImage::Add(const std::string& name, const Bytes& bytes) {
  // Taken before the bytes are appended: the old end of the data is where this entry starts. The
  // record's third number is the entry's size.
  const int32_t offset = static_cast<int32_t>(data.size());
  AddRecord(name, offset, static_cast<int32_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
  return offset;
}

void PackImage::AddRecord(const std::string& nameField, int32_t offset, int32_t third) {
  const Bytes record = IndexRecord(nameField, offset, third);
  index.insert(index.end(), record.begin(), record.end());
}

Bytes Tga(int w, int h, const std::vector<Bgr>& colourMap, const std::function<uint8_t(int, int)>& indexAt,
          int headerWidth, int headerHeight) {
  // 18 header bytes and 256 * 3 colour-map bytes put the first pixel at 786; the other 2 bytes of
  // the 788 stay zero behind the last pixel.
  Bytes tga(static_cast<size_t>(w) * h + 788, 0);
  tga[1] = 1;
  tga[2] = 1;
  PutU16(tga, 5, 256);
  tga[7] = 24;
  // A negative argument means the true size; any other value goes into the header alone, while the
  // pixel bytes still follow w and h.
  PutU16(tga, 12, static_cast<uint16_t>(headerWidth < 0 ? w : headerWidth));
  PutU16(tga, 14, static_cast<uint16_t>(headerHeight < 0 ? h : headerHeight));
  tga[16] = 8;
  for (size_t i = 0; i < colourMap.size() && i < 256; ++i) {
    std::copy(colourMap[i].begin(), colourMap[i].end(), tga.begin() + 18 + 3 * i);
  }
  for (int stored = 0; stored < h; ++stored) {
    // Rows are stored bottom first: with h = 220, stored row 0 holds y = 219 and stored row 219
    // holds y = 0.
    for (int x = 0; x < w; ++x) tga[786 + static_cast<size_t>(stored) * w + x] = indexAt(x, h - 1 - stored);
  }
  return tga;
}

Bytes Wav(uint32_t dataBytes) {
  Bytes wav(44 + dataBytes, 0);
  std::memcpy(wav.data(), "RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 5000 sample bytes make a 5044-byte file that
  // claims 5036.
  PutU32(wav, 4, 36 + dataBytes);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  PutU32(wav, 16, 16);
  PutU16(wav, 20, 1);      // PCM
  PutU16(wav, 22, 1);      // mono
  PutU32(wav, 24, 8000);   // samples per second
  PutU32(wav, 28, 8000);   // bytes per second
  PutU16(wav, 32, 1);      // block align
  PutU16(wav, 34, 8);      // bits per sample
  std::memcpy(wav.data() + 36, "data", 4);
  PutU32(wav, 40, dataBytes);
  // The ramp wraps at 256: sample 36 is 252 and sample 37 is 3.
  for (uint32_t i = 0; i < dataBytes; ++i) wav[44 + i] = static_cast<uint8_t>(i * 7);
  return wav;
}

void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t Rgb565Of(const Bgr& colour) {
  // Entries run blue, green, red, so red is the last byte: {0, 0, 255} gives 31 << 11, which is
  // 0xF800.
  return static_cast<uint16_t>((colour[2] >> 3) << 11 | (colour[1] >> 2) << 5 | (colour[0] >> 3));
}

void ResetAssetState() {
  if (TitlePicture != nullptr || StartupClip.bytes != nullptr) ReleaseAssets();
  // A test can open a pack without loading any assets, so the slots are closed whether or not the
  // release above ran.
  for (int slot = 0; slot < PackSlotCount; ++slot) ClosePack(slot);
  ReleaseFont();
  std::fill(std::begin(GlyphMap), std::end(GlyphMap), uint8_t{0});
  std::fill(std::begin(DataDirectory), std::end(DataDirectory), WCHAR{0});
  std::fill(std::begin(LevelTable), std::end(LevelTable), uint8_t{0});
  for (BestRecord& record : RecordTable) record = BestRecord{0, 0};
  CurrentScreen = ScreenPlay;  // so a test sees loading set the title screen
}

void AssetTest::SetUp() {
  device = std::make_unique<platform::HeadlessDevice>();
  // The device goes in before anything that uses the platform, and the asset reset comes last,
  // once the device has its root.
  platform::InstallDevice(device.get());
  platform::ResetPlatform();
  rootDir = std::make_unique<TempDir>();
  root = rootDir->Path();
  device->SetRoot(root.string());
  device->SetModulePath(u"\\Program Files\\Puzzle\\game.exe");
  std::filesystem::create_directories(GraphDir());
  ResetAssetState();
}

void AssetTest::TearDown() {
  // Assets are released while the device is still installed, and the temporary directory goes
  // last, after the packs in it are closed.
  ResetAssetState();
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
  rootDir.reset();
}

// Must agree with the module path given to the device in SetUp.
std::filesystem::path AssetTest::GraphDir() const { return root / "Program Files" / "Puzzle" / "Graph"; }

void AssetTest::WriteGraphFile(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(GraphDir() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed assertion leaves only this helper; the calling test runs on with the failure
  // recorded.
  ASSERT_TRUE(out.good()) << (GraphDir() / name);
}

Bytes AssetTest::ReadGraphFile(const std::string& name) const {
  std::ifstream in(GraphDir() / name, std::ios::binary);
  // A file that cannot be opened reads as empty, the same as a file of no bytes; GraphFileExists
  // tells the two apart.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool AssetTest::GraphFileExists(const std::string& name) const {
  return std::filesystem::exists(GraphDir() / name);
}

void AssetTest::WritePack(const PackImage& pack) const {
  WriteGraphFile("vornsel.idx", pack.index);
  WriteGraphFile("vornsel.dat", pack.data);
}

void AssetTest::OpenGraphPack() const {
  ResolveDataDirectory();
  WCHAR indexPath[PathBufferSize];
  WCHAR dataPath[PathBufferSize];
  ASSERT_TRUE(JoinPath(DataDirectory, u"vornsel.idx", indexPath));
  ASSERT_TRUE(JoinPath(DataDirectory, u"vornsel.dat", dataPath));
  OpenPack(indexPath, dataPath, 0);
}

}  // namespace assets_test
