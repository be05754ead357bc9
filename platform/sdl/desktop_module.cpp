// The desktop module's entry, the one symbol it shows.
#include "platform/sdl/desktop_module.h"
#include "platform/sdl/run_desktop.h"

extern "C" __attribute__((visibility("default"))) int RazezadeDesktopMain(int argc, char** argv) {
  return RunDesktop(argc, argv);
}
