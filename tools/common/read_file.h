// Whole-file reading for the tools, with messages that name the file and what is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace rz::tools {

// Throws std::runtime_error "PATH: is a directory" when `path` names a directory, so that a
// directory given for a file is called what it is instead of an empty or unreadable file.
void RefuseDirectory(const std::filesystem::path& path);

// Every byte of the file. Throws std::runtime_error naming the file when it is a directory, cannot
// be opened or a read fails.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace rz::tools
