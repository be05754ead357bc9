// The desktop as a module: the executable loads it only when a window is to be opened, so that SDL
// and what it brings (X11, Wayland, PulseAudio) are never loaded by a headless run. Nothing of SDL
// is seen here.
#pragma once

namespace platform::sdl {

// The module's file, beside the executable in a build tree, in lib/razezade/modules/ when installed.
constexpr const char* kDesktopModuleFile = "razezade-desktop.so";
// Its one visible symbol: RunDesktop, with C linkage.
constexpr const char* kDesktopModuleEntry = "RazezadeDesktopMain";
using DesktopModuleEntry = int (*)(int argc, char** argv);

}  // namespace platform::sdl
