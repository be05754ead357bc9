// Runs the game on the headless device: feeds the script by frame, traces every presented frame,
// saves screenshots, and ends the run at the first frame start that finds a quit, a closed window
// or the frame limit.
#include "platform/disk/interrupted_saves.h"
#include "platform/runner/headless_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "platform/headless/headless_device.h"
#include "platform/disk/output_file.h"
#include "platform/disk/pack_place.h"
#include "platform/disk/png_file.h"
#include "platform/host_interface.h"
#include "platform/runner/game_state.h"
#include "platform/runner/script.h"
#include "platform/runner/trace.h"
#include "tools/pack/pack_report.h"

namespace runner {

namespace {

constexpr int kFramesAfterLastEvent = 60;
constexpr int kMaxFrames = kMaxScriptFrame + kFramesAfterLastEvent;

// The headless device with two taps for the runner: the first clock read after a present comes
// from the frame loop before the next handler runs, and the event pump runs inside a present.
class RunnerDevice : public platform::HeadlessDevice {
 public:
  std::function<void()> onTickRead;
  std::function<void()> onPump;

  DWORD TickCount() override {
    if (onTickRead) onTickRead();
    return HeadlessDevice::TickCount();
  }
  void PumpEvents() override {
    HeadlessDevice::PumpEvents();
    if (onPump) onPump();
  }
  // A pack the host's check found unplayable is not there for the game.
  bool Withholds(const std::vector<std::string>& parts) override {
    return !withheldPack.empty() && disk::IsPackFile(FileSystemRoot(), parts, withheldPack);
  }
  // The index is read no further than the size the check allows, whatever it has become since.
  int64_t ReadLimit(const std::vector<std::string>& parts) override {
    return disk::IsPackIndex(FileSystemRoot(), parts, packFolder)
               ? static_cast<int64_t>(rz::pack::kMaxPlayedIndexBytes)
               : -1;
  }

  std::string withheldPack;
  std::string packFolder;
};

bool ParseCount(const char* text, int limit, int* value) {
  if (text == nullptr || *text == 0) return false;
  long result = 0;
  for (const char* c = text; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
    result = result * 10 + (*c - '0');
    if (result > limit) return false;
  }
  *value = static_cast<int>(result);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* SoundName(const uint8_t* image) {
  if (image == StartupClip.bytes) return "startup";
  if (image == SelectClip.bytes) return "select";
  if (image == ClickClip.bytes) return "click";
  return "unknown";
}

class Session {
 public:
  Session(RunnerDevice& device, const Script& script, int frameLimit, std::FILE* trace,
          const std::vector<ScreenshotRequest>& screenshots)
      : device_(device),
        script_(script),
        frameLimit_(frameLimit),
        trace_(trace),
        screenshots_(screenshots),
        written_(screenshots.size(), false) {
    device_.onCopyEnded = [this](int copy) { CopyEnded(copy); };
    device_.onTickRead = [this]() { TickRead(); };
    device_.onPump = [this]() { Pumped(); };
  }

  ~Session() {
    device_.onCopyEnded = nullptr;
    device_.onTickRead = nullptr;
    device_.onPump = nullptr;
  }

  bool LimitCloseQueued() const { return limitCloseQueued_; }
  bool TraceFailed() const { return traceFailed_; }
  const std::string& TraceError() const { return traceError_; }
  bool ScreenshotFailed() const { return screenshotFailed_; }
  bool Written(size_t request) const { return written_[request]; }

 private:
  // Copy 1 is the black frame before the game, copy 2 the loading frame (frame 0), copy k + 2
  // ends frame k.
  void CopyEnded(int copy) {
    const int frame = copy - 2;
    if (frame >= 1) Trace(frame);
    if (frame >= 0) {
      Screenshots(frame);
      QueueEvents(frame);
    }
    soundsSeen_ = device_.Sounds().size();
    screenNoted_ = false;
  }

  // Between a present and the next handler only the loading step can change the screen, and the
  // frame loop reads the clock after loading and before the handler: the first read after a
  // present sees the screen whose handler runs next.
  void TickRead() {
    if (screenNoted_) return;
    nextRan_ = CurrentScreen;
    screenNoted_ = true;
  }

  // The limit shuts the game down as a closed window would, once frame N's own events have been
  // dispatched; a quit or a window already gone ends the run by itself.
  void Pumped() {
    if (limitCloseQueued_ || device_.DisplayCopies() < frameLimit_ + 2) return;
    if (QuitRequested == 1 || platform::MainWindow() == nullptr) return;
    if (platform::QueuedMessageCount() != 0) return;
    platform::RequestClose();
    limitCloseQueued_ = true;
  }

  void QueueEvents(int frame) {
    const std::vector<ScriptEvent>& events = script_.events;
    while (nextEvent_ < events.size() && events[nextEvent_].frame < frame) ++nextEvent_;
    if (frame > frameLimit_) return;
    for (; nextEvent_ < events.size() && events[nextEvent_].frame == frame; ++nextEvent_) {
      const ScriptEvent& event = events[nextEvent_];
      switch (event.action) {
        case ScriptAction::KeyDown:
          platform::QueueInputMessage(WM_KEYDOWN, VirtualKeyFor(event.key), 0);
          break;
        case ScriptAction::KeyUp:
          platform::QueueInputMessage(WM_KEYUP, VirtualKeyFor(event.key), 0);
          break;
        case ScriptAction::Close:
          platform::RequestClose();
          break;
        case ScriptAction::Command:
          platform::QueueInputMessage(WM_COMMAND, event.wParam, 0);
          break;
      }
    }
  }

  // The frame as presented: the back buffer, or what reached the display if there is none.
  const uint16_t* PresentedPixels() {
    if (const uint16_t* pixels = GameFramePixels()) return pixels;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        fallbackPixels_[y * ScreenWidth + x] = device_.DisplayPixel(x, y);
      }
    }
    return fallbackPixels_;
  }

  void Trace(int frame) {
    if (trace_ == nullptr) return;
    FrameRecord record;
    record.frame = frame;
    record.ran = nextRan_;
    ReadGameState(&record);
    const std::vector<platform::PlayedSound>& sounds = device_.Sounds();
    for (size_t i = soundsSeen_; i < sounds.size(); ++i) {
      if (sounds[i].image != nullptr) record.sounds.push_back(SoundName(sounds[i].image));
    }
    // The drawing layer knows which rows it wrote since the frame before: only those are looked at.
    const bool known = GameFramePixels() != nullptr && writtenRows_.SinceLast(rowsWritten_);
    record.crc = crcs_.Next(PresentedPixels(), known ? rowsWritten_ : nullptr);
    const std::string line = TraceLine(record) + "\n";
    if (std::fputs(line.c_str(), trace_) == EOF && !traceFailed_) {
      traceFailed_ = true;
      traceError_ = std::strerror(errno);  // a reader that left: "Broken pipe"
    }
  }

  void Screenshots(int frame) {
    for (size_t i = 0; i < screenshots_.size(); ++i) {
      if (screenshots_[i].frame != frame) continue;
      std::string why;
      if (disk::WriteRgb565Png(screenshots_[i].path, PresentedPixels(), ScreenWidth, ScreenHeight,
                               1, &why, disk::OutputStreams::Allowed)) {
        written_[i] = true;
      } else {
        std::fprintf(stderr, "razezade: %s: cannot write the screenshot: %s\n",
                     screenshots_[i].path.c_str(), why.c_str());
        screenshotFailed_ = true;
      }
    }
  }

  RunnerDevice& device_;
  const Script& script_;
  const int frameLimit_;
  std::FILE* trace_;
  const std::vector<ScreenshotRequest>& screenshots_;
  std::vector<bool> written_;
  size_t nextEvent_ = 0;
  size_t soundsSeen_ = 0;
  int nextRan_ = ScreenTitle;
  bool screenNoted_ = false;
  bool limitCloseQueued_ = false;
  bool traceFailed_ = false;
  std::string traceError_;
  bool screenshotFailed_ = false;
  uint16_t fallbackPixels_[ScreenWidth * ScreenHeight] = {};
  FrameCrcs crcs_{ScreenWidth, ScreenHeight};
  WrittenRows writtenRows_;
  uint8_t rowsWritten_[ScreenHeight] = {};
};

}  // namespace

void PrintHeadlessUsage(std::FILE* out) {
  std::fputs(
      "Usage: razezade --headless [--script FILE] [--frames N] [--trace FILE|-]\n"
      "                [--screenshot K:FILE.png]... [--root DIR]\n"
      "\n"
      "Runs the real game on the headless device (virtual clock, no window, no sound) and ends\n"
      "by itself: when the player quits on the title screen, when the window is closed, or after\n"
      "frame N. Frames are numbered from 1; the loading frame is frame 0.\n"
      "\n"
      "Options:\n"
      "  --script FILE            input to feed, by frame: one event per line, '#' starts a\n"
      "                           comment. 'N down KEY', 'N up KEY' (KEY: up down left right a b\n"
      "                           start), 'N close', 'N command W' (WM_COMMAND with wParam W,\n"
      "                           decimal or 0x hexadecimal). Events of frame N reach the game\n"
      "                           when frame N is presented; frame N+1 is the first to see them.\n"
      "  --frames N               end the run after frame N (default: 60 frames after the\n"
      "                           script's last event, or 60)\n"
      "  --trace FILE|-           write one JSON line per frame and an end line; '-' or\n"
      "                           /dev/stdout for standard output; a FIFO (waited for at most\n"
      "                           1 s for a reader) or a device takes it as a stream\n"
      "  --screenshot K:FILE.png  save frame K as presented, 176 x 220 PNG; may be repeated\n"
      "  --root DIR               keep the game's files under DIR: the pack and the records in\n"
      "                           DIR/Graph/ (default: Graph/ beside the executable)\n"
      "  --help                   show this help\n"
      "  --version                show the version\n"
      "\n"
      "Exit status: 0 when the run ends (quit, closed or frames), 1 when a trace or screenshot\n"
      "could not be written, 2 for a usage or script error.\n",
      out);
}

bool ParseHeadlessOptions(int argc, char** argv, HeadlessOptions* options, std::string* error) {
  auto value = [&](int* i, const char* option) -> const char* {
    if (*i + 1 >= argc) {
      *error = std::string(option) + " needs a value";
      return nullptr;
    }
    *i += 1;
    return argv[*i];
  };
  auto once = [&](bool* seen, const char* option) {
    if (*seen) {
      *error = std::string(option) + " given twice";
      return false;
    }
    *seen = true;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--headless") continue;
    if (option == "--help" || option == "-h") {
      options->help = true;
    } else if (option == "--script") {
      const char* text = value(&i, "--script");
      if (text == nullptr || !once(&options->haveScript, "--script")) return false;
      options->scriptPath = text;
    } else if (option == "--frames") {
      const char* text = value(&i, "--frames");
      if (text == nullptr || !once(&options->haveFrames, "--frames")) return false;
      if (!ParseCount(text, kMaxFrames, &options->frames)) {
        *error = "--frames needs a frame number from 0 to " + std::to_string(kMaxFrames) +
                 ", got '" + text + "'";
        return false;
      }
    } else if (option == "--trace") {
      const char* text = value(&i, "--trace");
      if (text == nullptr || !once(&options->haveTrace, "--trace")) return false;
      options->tracePath = text;
      if (options->tracePath.empty()) {
        *error = "--trace needs a file name or '-'";
        return false;
      }
    } else if (option == "--screenshot") {
      const char* text = value(&i, "--screenshot");
      if (text == nullptr) return false;
      const std::string request = text;
      const size_t colon = request.find(':');
      ScreenshotRequest screenshot;
      if (colon == std::string::npos ||
          !ParseCount(request.substr(0, colon).c_str(), kMaxFrames, &screenshot.frame) ||
          colon + 1 >= request.size()) {
        *error = "--screenshot needs K:FILE.png (a frame number, a colon and a file name), got '" +
                 request + "'";
        return false;
      }
      screenshot.path = request.substr(colon + 1);
      options->screenshots.push_back(screenshot);
    } else if (option == "--root") {
      const char* text = value(&i, "--root");
      if (text == nullptr || !once(&options->haveRoot, "--root")) return false;
      options->root = text;
      if (!IsDirectory(options->root)) {
        *error = "--root " + options->root + ": not a directory";
        return false;
      }
    } else {
      *error = "unknown option '" + option + "'";
      return false;
    }
  }
  return true;
}

namespace {

// The options read; false with the exit status when the run ends here (its help, a usage error).
bool ReadOptions(int argc, char** argv, HeadlessOptions* options, int* status) {
  std::string error;
  if (!ParseHeadlessOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "razezade: %s\nTry 'razezade --headless --help'.\n", error.c_str());
    *status = 2;
    return false;
  }
  if (options->help) {
    PrintHeadlessUsage(stdout);
    *status = 0;
    return false;
  }
  return true;
}

// The script given, if any; false when it cannot be read or has faults (said).
bool LoadRunScript(const HeadlessOptions& options, Script* script) {
  std::string error;
  if (options.haveScript && !LoadScript(options.scriptPath, script, &error)) {
    std::fprintf(stderr, "razezade: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The last frame of the run: the one asked for, else a while after the script's last event.
int FrameLimit(const HeadlessOptions& options, const Script& script) {
  return options.haveFrames ? options.frames
                            : script.LastFrame() + kFramesAfterLastEvent + (script.events.empty() ? 1 : 0);
}

// A trace file is written beside its name and put in place when the run ends; a FIFO, a
// character device, '-' or /dev/stdout takes it as a stream. False when it cannot be opened
// (said); *trace stays null without --trace.
bool OpenTrace(const HeadlessOptions& options, disk::OutputFile* traceFile, std::FILE** trace) {
  if (!options.haveTrace) return true;
  std::string error;
  if (!traceFile->Open(options.tracePath, disk::OutputStreams::Allowed, &error)) {
    std::fprintf(stderr, "razezade: --trace %s: cannot write the trace: %s\n",
                 options.tracePath.c_str(), disk::WithoutPath(error, options.tracePath).c_str());
    return false;
  }
  *trace = traceFile->Stream();
  return true;
}

// Where the game runs: the host folder that the device path `\` maps to, and the pack's folder.
struct GamePlace {
  std::string root = "/";
  std::string graphDirectory;
};

// Puts the device's root and the game's own path on it: under --root, else the executable where
// it is (said when the game cannot reach its folder there).
GamePlace PlaceGame(const HeadlessOptions& options, RunnerDevice* device) {
  GamePlace place;
  if (options.haveRoot) {
    char* resolved = realpath(options.root.c_str(), nullptr);
    place.root = resolved != nullptr ? resolved : options.root;
    std::free(resolved);
    device->SetRoot(place.root);
    device->SetModulePath(u"\\razezade.exe");
    place.graphDirectory = disk::PackFolder(place.root);
    return place;
  }
  device->SetRoot("/");
  platform::InstallDevice(device);  // the device path is worked out under its root
  device->SetModulePath(platform::DevicePathFor(disk::ExecutablePath()));
  // The headless device lays no folder over another: the game can only be told.
  const std::string why = disk::WhyTheGameCannotReach(disk::ExecutablePath());
  if (!why.empty()) {
    std::fprintf(stderr,
                 "razezade: %s; the run has no pack and no records. Give it --root DIR, or "
                 "move the game to a folder with a shorter path in UTF-8\n",
                 why.c_str());
  }
  place.graphDirectory = disk::PackFolder("");
  return place;
}

// The game says nothing of a pack it cannot use; the host does, before the run, having looked
// at it through the game's own jail, and keeps an unplayable one from the game.
void CheckPack(const HeadlessOptions& options, const GamePlace& place, RunnerDevice* device) {
  const rz::pack::PackVerdict pack = rz::pack::ReportPack(
      place.root, place.graphDirectory,
      options.haveRoot ? disk::kPackUnderRoot : disk::kPackBesideExecutable);
  if (!pack.note.empty()) std::fprintf(stderr, "razezade: %s\n", pack.note.c_str());
  if (!pack.message.empty()) std::fprintf(stderr, "razezade: %s\n", pack.message.c_str());
  if (pack.withheld) device->withheldPack = place.graphDirectory;
  device->packFolder = place.graphDirectory;
}

struct RunOutcome {
  bool traceFailed = false;
  std::string traceError;
  bool screenshotFailed = false;
};

// Why the run ended, in the order of the checks at the last frame start: the player's quit, a
// window closed from outside, the frame limit.
const char* EndReason(const Session& session) {
  return QuitRequested == 1 ? "quit" : session.LimitCloseQueued() ? "frames" : "closed";
}

// Each screenshot of a frame the run never reached says so; one that failed has said why.
void SayScreenshotsNotReached(const Session& session, const std::vector<ScreenshotRequest>& screenshots,
                              int lastFrame) {
  for (size_t i = 0; i < screenshots.size(); ++i) {
    if (session.Written(i)) continue;
    if (screenshots[i].frame > lastFrame) {
      std::fprintf(stderr,
                   "razezade: screenshot %s not written: the run never reached frame %d (it "
                   "ended after frame %d)\n",
                   screenshots[i].path.c_str(), screenshots[i].frame, lastFrame);
    }
  }
}

// The game from its entry to its end, with the session feeding it and tracing it; then the
// trace's end line.
RunOutcome PlayGame(RunnerDevice& device, const Script& script, int frameLimit, std::FILE* trace,
                    const std::vector<ScreenshotRequest>& screenshots) {
  RunOutcome outcome;
  Session session(device, script, frameLimit, trace, screenshots);
  static WCHAR commandLine[] = u"";
  WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000)), nullptr, commandLine,
          SW_SHOWNORMAL);
  const int lastFrame = device.DisplayCopies() >= 2 ? device.DisplayCopies() - 2 : 0;
  if (trace != nullptr) {
    const std::string line = EndLine(EndReason(session), lastFrame) + "\n";
    if (std::fputs(line.c_str(), trace) == EOF) {
      outcome.traceFailed = true;
      outcome.traceError = std::strerror(errno);
    }
  }
  if (session.TraceFailed()) outcome.traceError = session.TraceError();
  outcome.traceFailed = outcome.traceFailed || session.TraceFailed();
  outcome.screenshotFailed = session.ScreenshotFailed();
  SayScreenshotsNotReached(session, screenshots, lastFrame);
  return outcome;
}

// Puts a whole trace in place, or discards one that failed part way; false when the trace could
// not be written completely (said).
bool FinishTrace(const HeadlessOptions& options, disk::OutputFile* traceFile, bool failed,
                 const std::string& writeError) {
  std::string error;
  if (failed) {
    if (!writeError.empty()) {
      std::fprintf(stderr, "razezade: --trace %s: write failed: %s\n", options.tracePath.c_str(),
                   writeError.c_str());
    }
    traceFile->Discard();
  } else if (!traceFile->Commit(&error)) {
    std::fprintf(stderr, "razezade: --trace %s: cannot write the trace: %s\n",
                 options.tracePath.c_str(), disk::WithoutPath(error, options.tracePath).c_str());
    failed = true;
  }
  if (failed) {
    std::fprintf(stderr, "razezade: --trace %s: the trace could not be written completely\n",
                 options.tracePath.c_str());
  }
  return !failed;
}

}  // namespace

int RunHeadless(int argc, char** argv) {
  HeadlessOptions options;
  int status = 0;
  if (!ReadOptions(argc, argv, &options, &status)) return status;
  Script script;
  if (!LoadRunScript(options, &script)) return 2;
  const int frameLimit = FrameLimit(options, script);
  disk::OutputFile traceFile;
  std::FILE* trace = nullptr;
  // As for a trace that fails part way: the run's output cannot be written.
  if (!OpenTrace(options, &traceFile, &trace)) return 1;

  RunnerDevice device;
  const GamePlace place = PlaceGame(options, &device);
  CheckPack(options, place, &device);
  platform::InstallDevice(&device);
  // A root of the run's own has no other copy saving into it; the folder beside the executable
  // may (headless runs there take no single-instance lock), and there the next save clears it.
  if (options.haveRoot) platform::RemoveInterruptedRecordsSave();
  RunOutcome outcome = PlayGame(device, script, frameLimit, trace, options.screenshots);
  platform::InstallDevice(nullptr);

  if (trace != nullptr && !FinishTrace(options, &traceFile, outcome.traceFailed, outcome.traceError)) {
    outcome.traceFailed = true;
  }
  return outcome.traceFailed || outcome.screenshotFailed ? 1 : 0;
}

}  // namespace runner
