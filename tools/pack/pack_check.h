// The checks of `razezade-pack verify`, as a library: every entry the game reads from a pack, found
// and read with the game's own code and checked against what the game makes of it. Host programs
// that want to know whether a pack will play link this too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/pack_entries.h"

namespace rz::tools {
class GamePack;
}

namespace rz::pack {

struct EntryCheck {
  const GameEntry* entry = nullptr;
  std::string fault;       // empty when the entry is sound; else it names the file and the fault
  std::string detail;      // what a sound entry holds, e.g. "176x220 colour-mapped TGA"
  std::size_t length = 0;  // the entry's bytes as far as the next entry (sound entries)
  uint32_t offset = 0;     // where the game finds it (sound entries)
};

// One check for each of the game's entries, in the game's order. Throws std::runtime_error naming
// the file when the index or the data file cannot be read at all, or the index ends in a partial
// record.
std::vector<EntryCheck> CheckPack(const std::filesystem::path& packDir);

// The same checks on the pack as `game` opened it (through the game's own file jail), with the
// index read through the game's handle and the data file's size from it. Throws as CheckPack does.
std::vector<EntryCheck> CheckPackAsOpened(rz::tools::GamePack& game,
                                          const std::filesystem::path& packDir);

// The fault of a WAV entry of `size` bytes (as far as the next entry) whose clip block holds
// `blockBytes`, or empty; *detail tells the format of a sound one.
std::string CheckWaveEntry(const uint8_t* bytes, std::size_t size, std::size_t blockBytes,
                           std::string* detail);

}  // namespace rz::pack
