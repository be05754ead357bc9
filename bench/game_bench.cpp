// The game's own work, measured on the headless device with Google Benchmark: each screen's frame
// (handler plus present), the display copy in every layout, picture decoding, asset loading, the
// start-up, and the level solver. The floor runs in the same process: two 77440-byte copies, the
// least a frame can do (compose, then copy to the display). After the run every figure is printed
// again as a ratio to the floor, so that the goals can be read on a busy machine too.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "assets/picture.h"
#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "game/help_screen.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "game/title_screen.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "platform/runner/trace.h"
#include "shell/display.h"
#include "shell/entry.h"
#include "shell/keys.h"
#include "tools/levels/level_table.h"
#include "tools/levels/solver.h"

namespace {

namespace fs = std::filesystem;

// ---- the game, loaded once on a headless device rooted at a private copy of the pack ----------

std::string PackDirectory() {
  if (const char* given = std::getenv("RZ_BENCH_PACK")) return given;
  return RZ_GRAPH_DIR;  // the build's default pack
}

struct Game {
  platform::HeadlessDevice device;
  fs::path root;
  HWND window = nullptr;

  // The game's own window procedure makes the window, so the display, the key input and the back
  // buffer are set up as at a real start.
  bool Start(const platform::HeadlessDisplayConfig& display) {
    platform::InstallDevice(&device);
    platform::ResetPlatform();
    device.SetRoot(root.string());
    device.SetModulePath(u"\\razezade.exe");
    device.ConfigureDisplay(display);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.lpszClassName = MainWindowClassName;
    if (RegisterClassW(&windowClass) == 0) return false;
    window = CreateWindowExW(0, MainWindowClassName, MainWindowTitle, WS_VISIBLE, 0, 0, ScreenWidth,
                             ScreenHeight, nullptr, nullptr, nullptr, nullptr);
    return window != nullptr && BackBufferPixels() != nullptr;
  }

  void Stop() {
    if (window != nullptr && MainWindowDestroyed == 0) DestroyWindow(window);
    window = nullptr;
    platform::ResetPlatform();
    platform::InstallDevice(nullptr);
  }
};

fs::path PrivateRoot() {
  static fs::path root;
  if (!root.empty()) return root;
  char scratch[] = "/tmp/rz-bench-XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("razezade-bench: mkdtemp");
    std::exit(1);
  }
  root = scratch;
  fs::create_directories(root / "Graph");
  const fs::path pack = PackDirectory();
  std::error_code error;
  for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
    fs::copy_file(pack / name, root / "Graph" / name, error);
    if (error) {
      std::fprintf(stderr, "razezade-bench: cannot copy %s: %s (build the default pack first)\n",
                   (pack / name).c_str(), error.message().c_str());
      std::exit(1);
    }
  }
  return root;
}

// The loaded game that the frame benchmarks share.
Game& LoadedGame() {
  static Game* game = nullptr;
  if (game == nullptr) {
    game = new Game;
    game->root = PrivateRoot();
    if (!game->Start({})) {
      std::fprintf(stderr, "razezade-bench: the game's window could not be made\n");
      std::exit(1);
    }
    ResolveDataDirectory();
    LoadAssets();
    ClearBackBuffer(0);
    StartupSoundPending = 0;
  }
  return *game;
}

void QueueKey(UINT message, DWORD key) { platform::QueueInputMessage(message, key, 0); }

// ---- the floor: a frame's unavoidable memory work -----------------------------------------------

// Compose (a whole picture into the back buffer), then copy the back buffer to the display.
void FloorWork(uint8_t* display) {
  std::memcpy(BackBuffer, TitlePicture, BackBufferBytes);
  benchmark::ClobberMemory();
  std::memcpy(display, BackBuffer, BackBufferBytes);
  benchmark::ClobberMemory();
}

void Floor(benchmark::State& state) {
  Game& game = LoadedGame();
  uint8_t* display = static_cast<uint8_t*>(game.device.Display().frame);
  for (auto _ : state)
    FloorWork(display);
}
BENCHMARK(Floor)->Name("floor/two_77440_byte_copies");

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times `work` once per iteration with `yardstick` run between, each timed on its own: the ratio
// of the two sums compares them at the same moments, which holds on a busy machine where figures
// taken a second apart do not. Every frame redraws the whole back buffer, so the yardstick may
// use it.
template <typename Work, typename Yardstick>
void TimeAgainst(benchmark::State& state, const char* counter, Work work, Yardstick yardstick) {
  double workSeconds = 0;
  double yardstickSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    work();
    benchmark::ClobberMemory();
    const Clock::time_point worked = Clock::now();
    yardstick();
    const Clock::time_point measured = Clock::now();
    workSeconds += Seconds(start, worked);
    yardstickSeconds += Seconds(worked, measured);
    state.SetIterationTime(Seconds(start, worked));
  }
  if (yardstickSeconds > 0) state.counters[counter] = workSeconds / yardstickSeconds;
}

template <typename Frame>
void TimeFrame(benchmark::State& state, Frame frame) {
  Game& game = LoadedGame();
  uint8_t* display = static_cast<uint8_t*>(game.device.Display().frame);
  TimeAgainst(state, "x_floor", frame, [display] { FloorWork(display); });
}

// ---- frames: handler plus present, as the frame loop runs them --------------------------------

void RunTitleFrame() {
  CurrentScreen = ScreenTitle;
  TitleScreenFrame();
  PresentFrame();
}

void TitleFrame(benchmark::State& state) { TimeFrame(state, RunTitleFrame); }
BENCHMARK(TitleFrame)->Name("frame/title")->UseManualTime();

void LevelSelectFrame(benchmark::State& state) {
  const int32_t top = static_cast<int32_t>(state.range(0));
  TimeFrame(state, [top] {
    CurrentScreen = ScreenLevelSelect;
    LevelListTop = top;
    LevelSelectScreenFrame();
    PresentFrame();
  });
}
BENCHMARK(LevelSelectFrame)
    ->Name("frame/level_select/top")
    ->Arg(LevelListTopMin)
    ->Arg(47)
    ->Arg(LevelListTopMax)
    ->UseManualTime();

constexpr int kBenchLevel = 17;

void PlayAtRestFrame(benchmark::State& state) {
  LoadedGame();
  StartLevel(kBenchLevel);
  Selector = SelectorState{66, 88, 0, 0, 0};
  TimeFrame(state, [] {
    // The clock and the count stay where they are, so the frame neither times out nor changes.
    PlayFrameCount = 1234;
    PlayScreenFrame();
    PresentFrame();
  });
}
BENCHMARK(PlayAtRestFrame)->Name("frame/play/at_rest")->UseManualTime();

// One lap: right across the board, a flip, left back, a flip; the level starts afresh each lap.
class PlayLap {
 public:
  void operator()() {
    if (frame_ == 0) {
      StartLevel(kBenchLevel);
      Selector = SelectorState{0, 66, 0, 0, 0};
      QueueKey(WM_KEYDOWN, KeyCodeList.vkRight);
    } else if (frame_ == 28) {
      QueueKey(WM_KEYUP, KeyCodeList.vkRight);
      QueueKey(WM_KEYDOWN, KeyCodeList.vkStart);
    } else if (frame_ == 30) {
      QueueKey(WM_KEYUP, KeyCodeList.vkStart);
      QueueKey(WM_KEYDOWN, KeyCodeList.vkLeft);
    } else if (frame_ == 58) {
      QueueKey(WM_KEYUP, KeyCodeList.vkLeft);
      QueueKey(WM_KEYDOWN, KeyCodeList.vkStart);
    } else if (frame_ == 60) {
      QueueKey(WM_KEYUP, KeyCodeList.vkStart);
    }
    frame_ = (frame_ + 1) % kLap;
    PlayScreenFrame();
    if (PlayState == Playing) PlayFrameCount += 1;
    PresentFrame();
  }

 private:
  static constexpr int kLap = 64;
  int frame_ = 0;
};

void PlayMovingFrame(benchmark::State& state) {
  LoadedGame();
  PlayLap lap;
  TimeFrame(state, [&lap] { lap(); });
  if (CurrentScreen != ScreenPlay) state.SkipWithError("the play screen was left");
}
BENCHMARK(PlayMovingFrame)->Name("frame/play/moving_and_flipping")->UseManualTime();

void HelpFrame(benchmark::State& state) {
  TimeFrame(state, [] {
    CurrentScreen = ScreenHelp;
    HelpScreenFrame();
    PresentFrame();
  });
}
BENCHMARK(HelpFrame)->Name("frame/help")->UseManualTime();

// ---- a traced frame against the same frames untraced --------------------------------------------

// The frame and what the trace adds to it: the presented frame's CRC and the line. Frames are
// traced and untraced in turn, so the CRC covers what changed over two frames.
template <typename Frame, typename Crc>
void TimeTraced(benchmark::State& state, Frame frame, Crc crc) {
  LoadedGame();
  runner::FrameRecord record;
  TimeAgainst(
      state, "x_untraced",
      [&] {
        frame();
        record.crc = crc(BackBufferPixels());
        benchmark::DoNotOptimize(runner::TraceLine(record));
      },
      frame);
}

void TracedTitle(benchmark::State& state) {
  runner::FrameCrcs crcs(ScreenWidth, ScreenHeight);
  TimeTraced(state, RunTitleFrame, [&crcs](const Rgb565* pixels) { return crcs.Next(pixels); });
}
BENCHMARK(TracedTitle)->Name("trace/title")->UseManualTime();

void TracedPlayMoving(benchmark::State& state) {
  runner::FrameCrcs crcs(ScreenWidth, ScreenHeight);
  PlayLap lap;
  TimeTraced(state, [&lap] { lap(); }, [&crcs](const Rgb565* pixels) { return crcs.Next(pixels); });
}
BENCHMARK(TracedPlayMoving)->Name("trace/play/moving_and_flipping")->UseManualTime();

// As the trace was made before: every frame's pixels split into bytes for zlib, changed or not.
void TracedPlayMovingByteByByte(benchmark::State& state) {
  PlayLap lap;
  TimeTraced(state, [&lap] { lap(); }, [](const Rgb565* pixels) {
    return runner::PortableFrameCrc(pixels, ScreenWidth * ScreenHeight);
  });
}
BENCHMARK(TracedPlayMovingByteByByte)
    ->Name("trace/play/moving_and_flipping/every_byte_split")
    ->UseManualTime();

// ---- the display copy in the layouts a device may give ------------------------------------------

struct CopyLayout {
  const char* name;
  DWORD width, height;
  LONG xPitch, yPitch;
};

const CopyLayout kCopyLayouts[] = {
    {"copy/plain_2_352", 176, 220, 2, 352},
    {"copy/wide_2_480", 240, 320, 2, 480},
    {"copy/rotated_440_-2", 176, 220, 440, -2},
    {"copy/rotated_-440_2", 176, 220, -440, 2},
};

void CopyInLayout(benchmark::State& state, const CopyLayout& layout) {
  Game& game = LoadedGame();
  std::memcpy(BackBuffer, TitlePicture, BackBufferBytes);
  platform::HeadlessDisplayConfig config;
  config.width = layout.width;
  config.height = layout.height;
  config.xPitch = layout.xPitch;
  config.yPitch = layout.yPitch;
  CloseDisplay();
  game.device.ConfigureDisplay(config);
  OpenDisplay(game.window);
  // The yardstick: what the plain layout's copy does, one run of the whole picture between the
  // same two display calls, into memory of its own.
  static Rgb565 plain[ScreenWidth * ScreenHeight];
  TimeAgainst(
      state, "x_plain", [] { CopyToDisplay(); },
      [] {
        GXBeginDraw();
        CopyPixelRun(plain, BackBuffer, ScreenWidth * ScreenHeight);
        GXEndDraw();
        benchmark::ClobberMemory();
      });
  if (!game.device.GuardsIntact()) state.SkipWithError("the copy wrote outside the display");
  CloseDisplay();
  game.device.ConfigureDisplay({});
  OpenDisplay(game.window);
}

// ---- loading ------------------------------------------------------------------------------------

void DecodeTitlePicture(benchmark::State& state) {
  LoadedGame();
  static Rgb565 picture[ScreenWidth * ScreenHeight];
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodePicture("front.tga", ScreenWidth, ScreenHeight, picture));
  }
}
BENCHMARK(DecodeTitlePicture)->Name("load/decode_picture_176x220");

void LoadAllAssets(benchmark::State& state) {
  LoadedGame();
  for (auto _ : state) {
    ReleaseAssets();
    LoadAssets();
  }
  StartupSoundPending = 0;
}
BENCHMARK(LoadAllAssets)->Name("load/load_assets");

// The whole start as the device's start-up code runs it, to the first title frame on the display;
// the game is closed there and its end is not timed.
void StartUp(benchmark::State& state) {
  Game& loaded = LoadedGame();
  ReleaseAssets();
  loaded.Stop();
  for (auto _ : state) {
    platform::HeadlessDevice device;
    device.SetRoot(PrivateRoot().string());
    device.SetModulePath(u"\\razezade.exe");
    platform::InstallDevice(&device);
    platform::ResetPlatform();
    CurrentScreen = ScreenTitle;
    QuitRequested = 0;
    FrameClockStarted = 0;
    StartupSoundPending = 1;
    auto started = std::chrono::steady_clock::now();
    double seconds = 0;
    // Copy 1 is the black frame, 2 the loading frame, 3 the first title frame.
    device.onCopyEnded = [&](int copy) {
      if (copy != 3) return;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      platform::RequestClose();
    };
    WCHAR commandLine[1] = {0};
    WinMain(nullptr, nullptr, commandLine, SW_SHOW);
    state.SetIterationTime(seconds);
    platform::ResetPlatform();
    platform::InstallDevice(nullptr);
  }
  // The frame benchmarks that may follow get a fresh game.
  if (!loaded.Start({})) state.SkipWithError("the game's window could not be made again");
  ResolveDataDirectory();
  LoadAssets();
  StartupSoundPending = 0;
}
BENCHMARK(StartUp)->Name("load/start_up_to_first_title_frame")->UseManualTime();

// ---- the level solver on every level of the default pack ----------------------------------------

// As razezade-levels solves: the cell count chosen for this processor. And each way on its own.
void SolveAllLevels(benchmark::State& state, int counter) {
  const rz::levels::LevelTable table = rz::levels::LoadLevelTable(PackDirectory());
  for (auto _ : state) {
    for (int level = 0; level < LevelCount; ++level) {
      if (counter < 0) {
        benchmark::DoNotOptimize(rz::levels::SolveLevel(table, level));
      } else {
        const auto way =
            counter == 0 ? rz::levels::CellCounter::Portable : rz::levels::CellCounter::Hardware;
        benchmark::DoNotOptimize(
            rz::levels::SolveFewest(rz::levels::LevelBoard(table, level), way));
      }
    }
  }
}

// ---- after the run: every figure against the floor ----------------------------------------------

// Every figure once more, with its ratios: to the floor (and a copy to the plain copy) taken at
// the same moments where the benchmark measured them so, to the floor's own run otherwise.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, the median stands for the benchmark.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      Figure figure;
      figure.name = run.run_name.str();
      const std::string manual = "/manual_time";
      if (figure.name.size() > manual.size() &&
          figure.name.compare(figure.name.size() - manual.size(), manual.size(), manual) == 0) {
        figure.name.erase(figure.name.size() - manual.size());
      }
      figure.ns = run.GetAdjustedRealTime() * Multiplier(run.time_unit);
      for (const char* counter : {"x_floor", "x_plain", "x_untraced"}) {
        auto found = run.counters.find(counter);
        if (found == run.counters.end()) continue;
        (counter[2] == 'f' ? figure.xFloor : counter[2] == 'p' ? figure.xPlain : figure.xUntraced) =
            found->second;
      }
      bool known = false;
      for (Figure& seen : figures_) {
        if (seen.name == figure.name) {
          seen = figure;
          known = true;
        }
      }
      if (!known) figures_.push_back(figure);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    double floor = 0;
    for (const Figure& figure : figures_) {
      if (figure.name.rfind("floor/", 0) == 0) floor = figure.ns;
    }
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-52s %14s %10s %10s %10s\n", "against the floor", "ns", "x floor",
                 "x plain", "x untraced");
    for (const Figure& figure : figures_) {
      std::fprintf(out, "%-52s %14.0f ", figure.name.c_str(), figure.ns);
      const bool work = figure.name.rfind("load/", 0) != 0 && figure.name.rfind("solver/", 0) != 0;
      if (figure.xFloor > 0) {
        std::fprintf(out, "%10.2f ", figure.xFloor);
      } else if (floor > 0 && work) {
        std::fprintf(out, "%10.2f ", figure.ns / floor);
      } else {
        std::fprintf(out, "%10s ", "");
      }
      if (figure.xPlain > 0) {
        std::fprintf(out, "%10.2f ", figure.xPlain);
      } else {
        std::fprintf(out, "%10s ", "");
      }
      if (figure.xUntraced > 0) std::fprintf(out, "%10.2f (goal: at most 2)", figure.xUntraced);
      std::fprintf(out, "\n");
    }
  }

 private:
  struct Figure {
    std::string name;
    double ns = 0;
    double xFloor = 0;  // from the benchmark itself, 0 when it has none
    double xPlain = 0;
    double xUntraced = 0;  // a traced frame against the same frames untraced
  };

  static double Multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::vector<Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const CopyLayout& layout : kCopyLayouts) {
    benchmark::RegisterBenchmark(layout.name, [&layout](benchmark::State& state) {
      CopyInLayout(state, layout);
    })->UseManualTime();
  }
  const std::pair<const char*, int> solvers[] = {{"solver/all_100_levels", -1},
                                                 {"solver/all_100_levels/portable_count", 0},
                                                 {"solver/all_100_levels/hardware_count", 1}};
  for (const auto& [name, counter] : solvers) {
    benchmark::RegisterBenchmark(name, [counter = counter](benchmark::State& state) {
      SolveAllLevels(state, counter);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(PrivateRoot(), ignored);
  return 0;
}
