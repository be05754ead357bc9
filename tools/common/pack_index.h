// Reading a resource pack directory the way the game does: "vornsel.idx" is a bare sequence of
// 28-byte records (20-byte name field, int32 LE offset, int32 LE third field), "vornsel.dat" holds
// the entries' bytes at those offsets, with no lengths anywhere.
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
    std::string name;      // bytes of the name field up to its first NUL (all 20 when it has none)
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

// Reads every whole record; a partial one at the end is only counted. Throws std::runtime_error
// naming the file when it cannot be read.
PackIndex ReadPackIndexRecords(const std::filesystem::path& indexPath);
// The message for an index that ends in a partial record, naming the file.
std::string PartialRecordFault(const std::filesystem::path& indexPath, const PackIndex& index);

// All records of an index file, in file order. Throws std::runtime_error naming the file when it
// cannot be read or its length is not a whole number of records.
std::vector<PackRecord> ReadPackIndex(const std::filesystem::path& indexPath);

// The game's lookup: the first record whose name field holds exactly `name` followed by a NUL.
// Case-sensitive. Returns nullopt when no record matches.
std::optional<PackRecord> FindPackRecord(const std::vector<PackRecord>& records, const std::string& name);

// Reads up to `count` bytes of the entry `name` of the pack in `packDir`, from the entry's first byte,
// as the game's fixed-count read does: the bytes may run on into later entries, and the result is
// shorter than `count` only where the data file ends first. Throws std::runtime_error naming the file
// when either file cannot be read or no record has that name.
std::vector<uint8_t> ReadPackEntryBytes(const std::filesystem::path& packDir, const std::string& name,
                                        std::size_t count);

// True when `dir` looks like a pack directory (it holds an index file).
bool IsPackDirectory(const std::filesystem::path& dir);

}  // namespace rz::tools
