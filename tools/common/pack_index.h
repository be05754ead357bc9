// The tools' own walk of a resource pack's index, for what the game skips: "vornsel.idx" is a bare
// sequence of 28-byte records (20-byte name field, int32 LE offset, int32 LE third field),
// "vornsel.dat" holds the entries' bytes at those offsets, with no lengths anywhere. Every record
// is shown, where an entry ends is worked out, and faults are named; reading an entry is the game's
// own business (game_pack.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rz::tools {

inline constexpr const char* kPackIndexName = "vornsel.idx";
inline constexpr const char* kPackDataName = "vornsel.dat";
inline constexpr std::size_t kPackRecordSize = 28;
inline constexpr std::size_t kPackNameFieldSize = 20;

struct PackRecord {
  std::string name;        // bytes of the name field up to its first NUL (all 20 when it has none)
  bool terminated = true;  // the field holds a NUL; an unterminated name matches no lookup
  int32_t offset = 0;
  int32_t third = 0;
};

// The whole records of an index file, in file order, and the length of a partial record after
// them (the game stops at it).
struct PackIndex {
  std::vector<PackRecord> records;
  std::size_t partialBytes = 0;
};

// The whole records of an index's bytes; a partial one at the end is only counted.
PackIndex ParsePackIndex(const std::vector<uint8_t>& bytes);

// Reads every whole record; a partial one at the end is only counted. Throws std::runtime_error
// naming the file when it cannot be read.
PackIndex ReadPackIndexRecords(const std::filesystem::path& indexPath);
// The message for an index that ends in a partial record, naming the file.
std::string PartialRecordFault(const std::filesystem::path& indexPath, const PackIndex& index);

// All records of an index file, in file order. Throws std::runtime_error naming the file when it
// cannot be read or its length is not a whole number of records.
std::vector<PackRecord> ReadPackIndex(const std::filesystem::path& indexPath);

// The record the game's lookup takes: the first whose name field holds exactly `name` followed by a
// NUL. Case-sensitive. Returns nullopt when no record matches.
std::optional<PackRecord> FindPackRecord(const std::vector<PackRecord>& records,
                                         const std::string& name);

// What the format does not say and the tools must: where an entry ends. Its bytes run from its
// offset to the next entry's offset (of any record) or to the end of the data file of `dataSize`
// bytes; nullopt when the offset lies outside the file.
std::optional<std::size_t> EntryLength(const std::vector<PackRecord>& records, std::size_t dataSize,
                                       int64_t offset);

// True when `dir` looks like a pack directory (it holds an index file).
bool IsPackDirectory(const std::filesystem::path& dir);

}  // namespace rz::tools
