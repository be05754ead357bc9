// The executable's start-up code: reads the host options, builds a device and calls the game's
// entry function as the device's own start-up code would.
#include <cstdio>
#include <cstring>

#include "platform/runner/headless_run.h"
#include "razezade_build.h"

#ifdef RZ_HAVE_SDL
#include "platform/sdl/run_desktop.h"
#endif

namespace {

bool HasOption(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasOption(argc, argv, "--version")) {
    std::puts("razezade " RZ_VERSION);
    return 0;
  }
  if (HasOption(argc, argv, "--headless")) return runner::RunHeadless(argc, argv);
#ifdef RZ_HAVE_SDL
  // The desktop device reads its own options, --help included.
  return RunDesktop(argc, argv);
#else
  if (HasOption(argc, argv, "--help") || HasOption(argc, argv, "-h")) {
    std::puts("This build of razezade has no desktop device (SDL2 was not found when it was "
              "built);\nit runs headless only.\n");
    runner::PrintHeadlessUsage(stdout);
    return 0;
  }
  std::fprintf(stderr,
               "razezade: this build has no desktop device (SDL2 was not found when it was "
               "built).\nRun it headless instead: razezade --headless --help\n");
  return 1;
#endif
}
