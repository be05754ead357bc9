// The entries the game reads from its pack, and how it reads each one.
#pragma once

#include <cstddef>
#include <string>

namespace rz::pack {

enum class EntryKind { Picture, Wave, Levels };

struct GameEntry {
  const char* name;
  EntryKind kind;
  int width;  // pictures: the size the game decodes the entry at
  int height;
  std::size_t blockBytes;  // waves: the block the clip is read into; levels: the table
};

inline constexpr GameEntry kGameEntries[] = {
    {"font.tga", EntryKind::Picture, 256, 120, 0},
    {"startup.wav", EntryKind::Wave, 0, 0, 86000},
    {"select.wav", EntryKind::Wave, 0, 0, 3000},
    {"click.wav", EntryKind::Wave, 0, 0, 6000},
    {"front.tga", EntryKind::Picture, 176, 220, 0},
    {"levelselect.tga", EntryKind::Picture, 176, 220, 0},
    {"help.tga", EntryKind::Picture, 176, 220, 0},
    {"game.tga", EntryKind::Picture, 176, 44, 0},
    {"green.tga", EntryKind::Picture, 22, 22, 0},
    {"blue.tga", EntryKind::Picture, 22, 22, 0},
    {"selector.tga", EntryKind::Picture, 22, 22, 0},
    {"levels.dat", EntryKind::Levels, 0, 0, 6400},
};

inline constexpr std::size_t kPictureExtraBytes = 788;  // header, colour map, two trailing bytes
inline constexpr std::size_t kPixelIndexOffset = 786;
inline constexpr std::size_t kMaxEntryNameLength = 19;

inline const GameEntry* FindGameEntry(const std::string& name) {
  for (const GameEntry& entry : kGameEntries) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace rz::pack
