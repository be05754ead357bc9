// The executable's start-up code: reads the host options, builds a device and calls the game's
// entry function as the device's own start-up code would. The headless runner is part of it; the
// desktop is a module loaded only when a window is to be opened.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/disk/folders.h"
#include "platform/disk/pack_place.h"
#include "platform/runner/headless_run.h"
#include "razezade_build.h"

#ifdef RZ_HAVE_DESKTOP
#include <dlfcn.h>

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

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

#ifdef RZ_HAVE_DESKTOP
// Where the desktop module may lie, in the order it is looked for: beside the executable (a build
// tree), else where it is installed.
std::vector<std::string> DesktopModulePlaces(const std::string& executable) {
  const std::string directory = executable.substr(0, executable.rfind('/') + 1);
  return {directory + platform::sdl::kDesktopModuleFile,
          disk::NormalPath(directory + RZ_DESKTOP_FROM_BIN + "/" + platform::sdl::kDesktopModuleFile)};
}
#endif

// The version, and what a bug report needs to know of this copy: how it was built, and where its
// desktop module and its pack are.
void PrintVersion() {
  std::puts("razezade " RZ_VERSION);
  std::puts("build: " RZ_BUILD_DETAILS);
  const std::string executable = disk::ExecutablePath();
  if (executable.empty()) {
    std::puts("executable: unknown (/proc/self/exe cannot be read)");
    return;
  }
  std::printf("executable: %s\n", executable.c_str());
#ifdef RZ_HAVE_DESKTOP
  std::string module;
  std::string looked;
  for (const std::string& place : DesktopModulePlaces(executable)) {
    if (Exists(place)) {
      module = place;
      break;
    }
    looked += (looked.empty() ? "" : " and ") + place;
  }
  if (module.empty()) module = "missing (looked for " + looked + ")";
  std::printf("desktop module: %s\n", module.c_str());
#else
  std::puts("desktop module: none in this build (SDL2 was not found when it was built)");
#endif
  // The window reads the installed pack when Graph/ beside the executable holds none; a headless
  // run without --root reads Graph/ beside the executable alone.
  auto state = [](const std::string& folder) {
    return Exists(folder + "/vornsel.idx") && Exists(folder + "/vornsel.dat")
               ? "vornsel.idx and vornsel.dat are there"
               : "incomplete or missing";
  };
  const std::string window = disk::PackFolderFor(executable, RZ_PACK_FROM_BIN);
  const std::string headless = disk::PackFolder("");
  if (window == headless) {
    std::printf("pack: %s/ (%s)\n", window.c_str(), state(window));
  } else {
    std::printf("pack for the window: %s/ (%s)\n", window.c_str(), state(window));
    std::printf("pack for headless runs: %s/ (%s)\n", headless.c_str(), state(headless));
  }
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
  const std::vector<std::string> places = DesktopModulePlaces(executable);
  for (const std::string& path : places) {
    if (!Exists(path)) continue;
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
                   "%s in it).\nReinstall the game, or play headless: razezade --headless --help\n",
                   path.c_str(), kDesktopModuleEntry);
      return 1;
    }
    return entry(argc, argv);  // the module stays loaded until the process ends
  }
  std::fprintf(stderr,
               "razezade: the desktop module is missing: neither %s nor %s exists.\n"
               "Reinstall the game, or play headless: razezade --headless --help\n",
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
    PrintVersion();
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
