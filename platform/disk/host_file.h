// Reading a whole host file that a host program or tool was given by name (settings, scripts,
// tool inputs): regular files only, opened without waiting, and no larger than the caller's limit
// for its format, so that a FIFO, a device such as /dev/zero or a huge file is refused with a
// message instead of a hang or a program that eats all memory.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class HostRead { Read, Missing, Refused };

// Missing: nothing by that name (*bytes empty). Refused: *error says "PATH: what is wrong".
HostRead ReadHostFile(const std::string& path, size_t limit, std::string* bytes, std::string* error);

}  // namespace platform
