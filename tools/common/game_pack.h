// A pack folder read with the game's own code: the game's lookup, its fixed-count read and its
// picture decoder, on the shared core with a headless device rooted at the folder. Whatever the
// game finds or makes of a pack, the tools find and make too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class HeadlessDevice;
}

namespace rz::tools {

// The game keeps one set of pack slots and one device for the whole program, so one GamePack at a
// time: it installs its device and opens the pack in slot 0, and puts both back when it goes.
class GamePack {
 public:
  explicit GamePack(const std::filesystem::path& packDir);
  // The pack as the game itself sees it in packDir, through the file jail rooted at `root` (the
  // host folder the game's device path "\" is): a link that leaves the root is not followed here
  // either. packDir lies under root.
  GamePack(const std::filesystem::path& root, const std::filesystem::path& packDir);
  ~GamePack();
  GamePack(const GamePack&) = delete;
  GamePack& operator=(const GamePack&) = delete;

  // Where the game's lookup puts the data file for `name` (the first record whose name field
  // holds the name and its NUL); nullopt when the game finds no entry it can read.
  std::optional<uint32_t> EntryOffset(const std::string& name);
  // Up to `count` bytes from the entry's first byte, as the game's fixed-count read takes them:
  // on into later entries, fewer only where the data file ends. Empty when the game finds none.
  std::vector<uint8_t> Read(const std::string& name, std::size_t count);
  // The picture as the game decodes it at width x height (rows top first); nullopt when the game
  // finds no entry.
  std::optional<std::vector<uint16_t>> Picture(const std::string& name, int width, int height);
  // The size of the index and of the data file as the game opened them; nullopt for a file the
  // game could not open. Nothing is read.
  std::optional<uint64_t> IndexSize();
  std::optional<uint64_t> DataSize();
  // The whole index as the game reads it; call only with a size known to be bounded.
  std::vector<uint8_t> IndexBytes();

 private:
  std::unique_ptr<platform::HeadlessDevice> device_;
};

// Reads up to `count` bytes of the entry `name` of the pack in `packDir` with GamePack::Read.
// Throws std::runtime_error naming the file when either file cannot be read, the index ends in a
// partial record, or the game finds no such entry (no record, or a negative offset).
std::vector<uint8_t> ReadPackEntryBytes(const std::filesystem::path& packDir,
                                        const std::string& name, std::size_t count);

}  // namespace rz::tools
