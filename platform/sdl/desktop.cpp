#include "platform/host/interrupted_saves.h"
#include "platform/sdl/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device.h"
#include "platform/host/pack_place.h"
#include "tools/pack/pack_report.h"

namespace platform::sdl {

std::string DesktopUsage() {
  return
      "Usage: razezade [options]\n"
      "       razezade --headless [options]   (razezade --headless --help lists those)\n"
      "\n"
      "Plays RazezAde in a window. The pack is read from the installed share/razezade/Graph/\n"
      "(in a build tree, from Graph/ beside the executable); the records are kept in\n"
      "$XDG_DATA_HOME/razezade/ (else ~/.local/share/razezade/).\n"
      "\n"
      "Options:\n"
      "  --scale N            draw each pixel N x N (default 3; the window may be resized,\n"
      "                       the picture keeps the largest whole scale that fits)\n"
      "  --fullscreen         start full screen\n"
      "  --mute               play without sound\n"
      "  --record FILE        write the session's keys as a headless script, to replay with\n"
      "                       razezade --headless --script FILE\n"
      "  --root DIR           map the device's \\ to DIR, the executable seen as \\razezade.exe,\n"
      "                       so the pack is read from, and the records kept in, DIR/Graph/\n"
      "  --display-layout X,Y report display pitches X and Y in bytes (for tests; default 2,352)\n"
      "  --help               show this text\n"
      "  --version            show the version\n"
      "\n"
      "Controls:\n"
      "  Arrow keys           up, down, left, right\n"
      "  A, B                 the A and B keys\n"
      "  Enter or Space       Start\n"
      "  Escape               close the window\n"
      "  F11 or Alt+Enter     full screen on and off\n"
      "  F12                  save a screenshot (PNG) in the working directory\n"
      "  Gamepad              D-pad or left stick for the directions, A, B and Start buttons;\n"
      "                       gamepads may be plugged in and out while the game runs\n"
      "\n"
      "Files: one copy runs per user (a lock and a socket in $XDG_RUNTIME_DIR, else\n"
      "/tmp/razezade-UID); settings live in $XDG_CONFIG_HOME/razezade/settings.txt\n"
      "(else ~/.config/razezade/settings.txt).\n";
}

ParseResult ParseDesktopOptions(int argc, char** argv, DesktopOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = option + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--help" || option == "-h") {
      return ParseResult::Help;
    } else if (option == "--scale") {
      if (!value(&text)) {
        return ParseResult::Error;
      }
      char* end = nullptr;
      long scale = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != 0 || scale < 1 || scale > 16) {
        *error = "--scale wants a whole number from 1 to 16, not '" + text + "'";
        return ParseResult::Error;
      }
      options->scale = static_cast<int>(scale);
    } else if (option == "--fullscreen") {
      options->fullscreen = true;
    } else if (option == "--mute") {
      options->mute = true;
    } else if (option == "--record") {
      if (!value(&options->recordPath)) {
        return ParseResult::Error;
      }
      if (options->recordPath.empty()) {
        *error = "--record needs a file name";
        return ParseResult::Error;
      }
    } else if (option == "--root") {
      if (!value(&options->root)) {
        return ParseResult::Error;
      }
      if (options->root.empty()) {
        *error = "--root needs a directory";
        return ParseResult::Error;
      }
    } else if (option == "--display-layout") {
      if (!value(&text)) {
        return ParseResult::Error;
      }
      std::string why;
      if (!ParseDisplayLayout(text, &options->layout, &why)) {
        *error = "--display-layout '" + text + "': " + why;
        return ParseResult::Error;
      }
    } else {
      *error = "unknown option '" + option + "'";
      return ParseResult::Error;
    }
  }
  return ParseResult::Run;
}

}  // namespace platform::sdl

int RunDesktop(int argc, char** argv) {
  using namespace platform::sdl;
  DesktopOptions options;
  std::string error;
  switch (ParseDesktopOptions(argc, argv, &options, &error)) {
    case ParseResult::Help:
      std::fputs(DesktopUsage().c_str(), stdout);
      return 0;
    case ParseResult::Error:
      std::fprintf(stderr, "razezade: %s (razezade --help lists the options)\n", error.c_str());
      return 2;
    case ParseResult::Run:
      break;
  }
  SdlDevice device(options);
  if (!device.Start(&error)) {
    std::fprintf(stderr, "razezade: %s\n", error.c_str());
    return 1;
  }
  // The game says nothing of a pack it cannot use; the host tells the player, in the terminal and
  // on the screen, before the game shows whatever it makes of it.
  const std::string packReport = rz::pack::PackReport(
      device.PackDirectory(), options.root.empty() ? "installed, or Graph/ beside the executable"
                                                   : host::kPackUnderRoot);
  if (!packReport.empty()) {
    std::fprintf(stderr, "razezade: %s\n", packReport.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, kPackMessageTitle, packReport.c_str(), nullptr);
  }
  device.onFirstCopy = [] { platform::RemoveInterruptedRecordsSave(); };
  platform::InstallDevice(&device);
  WCHAR commandLine[1] = {0};
  // The start-up code hands over an instance handle; the game only keeps it.
  auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));
  int code = WinMain(instance, nullptr, commandLine, SW_SHOW);
  platform::InstallDevice(nullptr);
  // The game ends quietly, with 0, when its device fails it; the host says what happened.
  if (device.Failed()) {
    std::fprintf(stderr, "razezade: %s\n", device.Failure().c_str());
    return 1;
  }
  return code;
}
