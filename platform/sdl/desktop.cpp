#include "platform/disk/interrupted_saves.h"
#include "platform/sdl/desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device.h"
#include "platform/disk/folders.h"
#include "platform/disk/pack_place.h"
#include "tools/pack/pack_report.h"

namespace platform::sdl {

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
    } else if (option == "--help-all") {
      return ParseResult::HelpAll;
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
    } else if (option == "--speak") {
      options->speak = true;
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
      if (!live::ParseDisplayLayout(text, &options->layout, &why)) {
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

namespace {

// The pack as the desktop found it: under --root, or the installed one when Graph/ beside the
// executable holds no index (a message names both folders then).
rz::pack::PackVerdict ReportDesktopPack(const SdlDevice& device, const DesktopOptions& options) {
  if (!options.root.empty()) {
    return rz::pack::ReportPack(device.PackCheckRoot(), device.PackDirectory(),
                                disk::kPackUnderRoot);
  }
  const std::string executable =
      options.executable.empty() ? disk::ExecutablePath() : options.executable;
  const std::string beside =
      disk::NormalPath(executable.substr(0, executable.rfind('/') + 1) + "Graph");
  if (disk::NormalPath(device.PackDirectory()) == beside) {
    return rz::pack::ReportPack(device.PackCheckRoot(), device.PackDirectory(),
                                disk::kPackBesideExecutable);
  }
  return rz::pack::ReportPack(device.PackCheckRoot(), device.PackDirectory(),
                              disk::kPackInstalled, {{beside, disk::kPackBesideExecutable}});
}

}  // namespace

}  // namespace platform::sdl

int RunDesktop(int argc, char** argv) {
  using namespace platform::sdl;
  DesktopOptions options;
  std::string error;
  const ParseResult result = ParseDesktopOptions(argc, argv, &options, &error);
  switch (result) {
    case ParseResult::Help:
    case ParseResult::HelpAll:
      std::fputs(DesktopUsage(result == ParseResult::HelpAll).c_str(), stdout);
      return 0;
    case ParseResult::Error:
      std::fprintf(stderr, "razezade: %s (razezade --help lists the options)\n", error.c_str());
      return 2;
    case ParseResult::Run:
      break;
  }
  // A recording or trace sent to a pipe whose reader went away is said and stopped by its
  // writer, rather than ending the game without a word.
  std::signal(SIGPIPE, SIG_IGN);
  SdlDevice device(options);
  if (!device.Start(&error)) {
    std::fprintf(stderr, "razezade: %s\n", error.c_str());
    return 1;
  }
  // The game says nothing of a pack it cannot use; the host tells the player, in the terminal and
  // on the screen, before the game shows whatever it makes of it.
  const rz::pack::PackVerdict pack = ReportDesktopPack(device, options);
  if (!pack.note.empty()) std::fprintf(stderr, "razezade: %s\n", pack.note.c_str());
  if (!pack.message.empty()) {
    device.Tell(pack.message, "RazezAde: the pack cannot be played",
                "The game's resource pack cannot be played; 'razezade-pack verify " +
                    device.PackDirectory() + "' says why.",
                pack.message);
    // Whatever the game makes of the pack (a black screen, perhaps), the title says why.
    device.SetTitleNote("the pack is damaged or missing, see razezade-pack verify");
  }
  if (pack.withheld) device.WithholdPack();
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
