// Whole-file reading for the tools, with messages that name the file and what is wrong. Inputs are
// regular files within a size that fits their format: a FIFO, a device or a huge file is refused
// at once instead of blocking or filling memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace rz::tools {

// What each kind of input may hold at most.
constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;    // a manifest, a level source
constexpr std::size_t kMaxIndexBytes = std::size_t{64} << 20;   // 2.4 million index records
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;  // one entry's source file
// Offsets are int32: the data file holds no more than its index can address.
constexpr std::size_t kMaxPackDataBytes = 0x7FFFFFFF;

// Throws std::runtime_error "PATH: is a directory" when `path` names a directory, so that a
// directory given for a file is called what it is instead of an empty or unreadable file.
void RefuseDirectory(const std::filesystem::path& path);

// Throws std::runtime_error naming the file when something other than a regular file (a folder,
// a FIFO, a device) stands at `path`; a missing file is left to the caller's own open.
void RefuseNonFile(const std::filesystem::path& path);

// Every byte of the file. Throws std::runtime_error naming the file when it is missing, not a
// regular file, larger than `limit` bytes, or a read fails.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace rz::tools
