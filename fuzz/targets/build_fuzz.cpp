// The pack tool's whole build: a manifest and its PNG, WAV and raw sources made into a pack. Any
// input builds or is refused with a message; a build that is refused leaves the pack it would
// have replaced as it was and nothing of its own beside it, and a pack that is built holds each
// entry of the manifest, in order, end to end.
//
// Input: a 2-byte little-endian manifest length, the manifest, then any number of sources, each a
// 2-byte length and its bytes, written as 0.png, 1.wav, 2.raw, 3.png, ... beside the manifest.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_files.h"
#include "tools/common/pack_index.h"
#include "tools/pack/pack_commands.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSources = 9;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Take(const uint8_t*& data, size_t& size, std::string* bytes) {
  if (size < 2) return false;
  const size_t length = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  bytes->assign(reinterpret_cast<const char*>(data + 2), length);
  data += 2 + length;
  size -= 2 + length;
  return true;
}

bool AnythingOfOursLeft(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find(".old-") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path sources = fs::path(fuzz::ScratchDirectory()) / "sources";
  static const fs::path out = fs::path(fuzz::ScratchDirectory()) / "pack";
  std::error_code ignored;
  fs::remove_all(sources, ignored);
  fs::create_directories(sources);
  std::string manifest;
  if (!Take(data, size, &manifest)) return 0;
  static const char* const kExtensions[] = {".png", ".wav", ".raw"};
  std::string bytes;
  for (size_t i = 0; i < kMaxSources && Take(data, size, &bytes); ++i) {
    const std::string name = std::to_string(i) + kExtensions[i % 3];
    fuzz::WriteWholeFile((sources / name).string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
  }
  const fs::path manifestPath = sources / "pack.manifest";
  fuzz::WriteWholeFile(manifestPath.string(), reinterpret_cast<const uint8_t*>(manifest.data()),
                       manifest.size());

  const std::string oldIndex = Slurp(out / "vornsel.idx");
  const std::string oldData = Slurp(out / "vornsel.dat");
  std::ostringstream said;
  bool built = false;
  try {
    built = rz::pack::BuildPack(manifestPath, out, said) == 0;
  } catch (const std::exception& error) {
    if (std::string(error.what()).empty()) __builtin_trap();  // a refusal says why
  }
  if (fs::is_directory(out) && AnythingOfOursLeft(out)) __builtin_trap();
  if (!built) {
    if (Slurp(out / "vornsel.idx") != oldIndex || Slurp(out / "vornsel.dat") != oldData)
      __builtin_trap();
    return 0;
  }
  // Entries lie end to end in manifest order, each record's third field its length.
  const std::vector<rz::tools::PackRecord> records =
      rz::tools::ReadPackIndex(out / rz::tools::kPackIndexName);
  const uintmax_t dataSize = fs::file_size(out / rz::tools::kPackDataName);
  uintmax_t at = 0;
  for (const rz::tools::PackRecord& record : records) {
    if (record.offset < 0 || uintmax_t(record.offset) != at || record.third < 0) __builtin_trap();
    at += uintmax_t(record.third);
  }
  if (records.empty() || at != dataSize) __builtin_trap();
  return 0;
}
