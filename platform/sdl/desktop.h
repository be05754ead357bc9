// The desktop start-up: parses the desktop's options, opens the SDL device and runs the game's
// entry on it. Returns the process's exit code.
#pragma once

#include <string>

#include "platform/sdl/desktop_usage.h"
#include "platform/sdl/run_desktop.h"
#include "platform/sdl/sdl_device.h"

namespace platform::sdl {

// The title of the message box that names a pack the game cannot use.

enum class ParseResult { Run, Help, HelpAll, Error };

// Reads the options after the program name. On Error, *error says what is wrong.
ParseResult ParseDesktopOptions(int argc, char** argv, DesktopOptions* options, std::string* error);

}  // namespace platform::sdl
