// The executable's start-up code: reads the host options, builds a device and calls the game's
// entry function as the device's own start-up code would. The headless runner is part of it; the
// desktop is a module loaded only when a window is to be opened.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/runner/headless_run.h"
#include "razezade_build.h"

#ifdef RZ_HAVE_DESKTOP
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/disk/pack_place.h"
#include "platform/sdl/desktop_module.h"
#include "platform/sdl/desktop_usage.h"
#endif

namespace {

bool HasOption(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

#ifdef RZ_HAVE_DESKTOP
// The desktop module beside the executable (a build tree), else where it is installed.
int RunDesktopModule(int argc, char** argv) {
  using namespace platform::sdl;
  const std::string executable = disk::ExecutablePath();
  if (executable.empty()) {
    // Never a module relative to the working folder: that folder may be anyone's.
    std::fprintf(stderr,
                 "razezade: the desktop cannot start: the game cannot tell its own folder "
                 "(/proc/self/exe cannot be read), where its desktop module lies;\n"
                 "play headless instead: razezade --headless --help\n");
    return 1;
  }
  const std::string directory = executable.substr(0, executable.rfind('/') + 1);
  const std::string places[] = {directory + kDesktopModuleFile,
                                directory + RZ_DESKTOP_FROM_BIN + "/" + kDesktopModuleFile};
  for (const std::string& path : places) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr,
                   "razezade: the desktop cannot start: %s\n"
                   "The window needs SDL2 and the display libraries it loads (Debian: libsdl2-2.0-0);\n"
                   "install them, or play headless: razezade --headless --help\n",
                   dlerror());
      return 1;
    }
    auto entry = reinterpret_cast<DesktopModuleEntry>(dlsym(module, kDesktopModuleEntry));
    if (entry == nullptr) {
      std::fprintf(stderr,
                   "razezade: the desktop cannot start: %s is not this game's desktop module (no "
                   "%s in it);\nreinstall the game, or play headless: razezade --headless --help\n",
                   path.c_str(), kDesktopModuleEntry);
      return 1;
    }
    return entry(argc, argv);  // the module stays loaded until the process ends
  }
  std::fprintf(stderr,
               "razezade: the desktop module is missing: neither %s nor %s exists; reinstall the\n"
               "game, or play headless: razezade --headless --help\n",
               places[0].c_str(), places[1].c_str());
  return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // An output whose reader left fails its write with EPIPE, which is said and ends the run with
  // 1, rather than killing the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  if (HasOption(argc, argv, "--version")) {
    std::puts("razezade " RZ_VERSION);
    return 0;
  }
  if (HasOption(argc, argv, "--headless")) return runner::RunHeadless(argc, argv);
#ifdef RZ_HAVE_DESKTOP
  const bool all = HasOption(argc, argv, "--help-all");
  if (all || HasOption(argc, argv, "--help") || HasOption(argc, argv, "-h")) {
    std::fputs(platform::sdl::DesktopUsage(all).c_str(), stdout);
    return 0;
  }
  return RunDesktopModule(argc, argv);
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
