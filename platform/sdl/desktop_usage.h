// The desktop's help text (--help, --help-all). Nothing of SDL is seen here: the executable prints
// it without loading the desktop.
#pragma once

#include <string>

namespace platform::sdl {

// For players: what the keys do on each screen, the few options they need, where saves live.
// With all, the options for replays and tests too.
std::string DesktopUsage(bool all);

}  // namespace platform::sdl
