// The game's own work, measured on the headless device with Google Benchmark: each screen's frame
// (the frame loop's whole turn: the wait, the handler, the present), the display copy in every
// layout, picture decoding, asset loading, the start-up, and the level solver. Every game runs in
// a process of its own, started afresh and driven only by its inputs, key messages queued as the
// headless runner queues a script's; it reports what it measured and where the runner's reader
// finds it after each frame. The floor runs in the same process, after the frames: two 77440-byte
// copies, the least a frame can do (compose, then copy to the display). After the run every figure
// is printed again as a ratio to the floor, so that the goals can be read on a busy machine too.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "platform/platform.h"
#include "platform/runner/game_state.h"
#include "platform/runner/script.h"
#include "platform/runner/trace.h"
#include "tools/levels/level_table.h"
#include "tools/levels/solver.h"

// Of the game: its entry, its sizes and list ends, and the two pure pieces that the decoding figure
// and the copy's yardstick call.
#include "assets/picture.h"
#include "draw/back_buffer.h"
#include "draw/draw_cache.h"
#include "game/level_select_screen.h"
#include "shell/entry.h"

namespace {

namespace fs = std::filesystem;
using runner::ScriptAction;
using runner::ScriptKey;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

constexpr int kPictureBytes = ScreenWidth * ScreenHeight * 2;  // 77440

std::string PackDirectory() {
  if (const char* given = std::getenv("RZ_BENCH_PACK")) return given;
  return RZ_GRAPH_DIR;  // the build's default pack
}

// A private root with a copy of the pack, made once, before any game starts.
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

// ---- a game of its own, in a child process, driven by its inputs -------------------------------

// One key message of a frame, as a script line gives it.
struct Input {
  ScriptAction action;
  ScriptKey key;
};
Input Down(ScriptKey key) { return {ScriptAction::KeyDown, key}; }
Input Up(ScriptKey key) { return {ScriptAction::KeyUp, key}; }

enum class Ask : int { Frame, Decode, Close };

// What the game's process times after a frame, in its own memory, to compare the frame with.
enum class Yardstick : int {
  None,
  Floor,  // the floor's two copies: a picture into a back buffer of its own, that to the display
  Plain,  // what the plain layout's copy does: one run of the whole picture, from and into memory
          // of its own, as warm as the back buffer after a frame
};

// What the trace adds to a frame, done after it in the game's process when asked.
enum class TraceWork : int {
  None,
  Crcs,       // the record, the CRC from the frame traced before, the line: as the runner does it
  EveryByte,  // the same with every pixel split into bytes for zlib, as the trace did it before
};

struct Request {
  Ask ask = Ask::Frame;
  Yardstick yardstick = Yardstick::None;
  TraceWork trace = TraceWork::None;
  int inputs = 0;
  Input input[4] = {};
};

// What the game's process measured, and where the runner's reader found the game.
struct Reply {
  double frame = 0;      // from the game's resumption to the end of its next display copy
  double copy = 0;       // that copy alone, between the two display calls
  double yardstick = 0;  // the yardstick run after it, when asked
  double trace = 0;      // the trace's work after it, when asked
  double decode = 0;     // one DecodePicture of the title picture, when asked
  double startUp = 0;    // the first reply: from WinMain to the end of the first title frame
  double loading = 0;    // the first reply: from the black frame to the first frame's clock read
  bool guardsIntact = true;
  int screen = 0, state = 0, level = 0, flips = 0, playFrames = 0, listTop = 0;
  int selectorX = 0, selectorY = 0;
};

enum ScreenNumber { kTitle = 0, kLevelSelect = 1, kPlay = 2, kHelp = 3 };

bool WriteWhole(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t done = write(fd, at, size);
    if (done <= 0) return false;
    at += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool ReadWhole(int fd, void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    ssize_t done = read(fd, at, size);
    if (done <= 0) return false;
    at += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// The headless device with the two taps the figures need: when a copy begins, and each clock read.
class BenchDevice : public platform::HeadlessDevice {
 public:
  Clock::time_point drawBegan;
  std::function<void()> onTickRead;
  void* BeginDraw() override {
    drawBegan = Clock::now();
    return HeadlessDevice::BeginDraw();
  }
  DWORD TickCount() override {
    if (onTickRead) onTickRead();
    return HeadlessDevice::TickCount();
  }
};

// Whether the games started from here skip the work whose result is already in place (the game's
// way) or do every draw and copy the whole picture each frame (as before the skips), for the
// figures side by side.
int GameSkips = 1;

// The game's process: the real start (WinMain), then one frame per request. Copy 1 is the black
// frame before the game, copy 2 the loading frame, copy 3 the first title frame.
[[noreturn]] void ServeGame(int requests, int replies,
                            const platform::HeadlessDisplayConfig& display) {
  SkipUnchangedWork = GameSkips;
  BenchDevice device;
  device.SetRoot(PrivateRoot().string());
  device.SetModulePath(u"\\razezade.exe");
  device.ConfigureDisplay(display);
  platform::InstallDevice(&device);
  platform::ResetPlatform();
  std::vector<Rgb565> picture(ScreenWidth * ScreenHeight);
  std::vector<Rgb565> compose(ScreenWidth * ScreenHeight);
  // The floor's display, of its own: the device's memory keeps what the game copied there.
  std::vector<Rgb565> floorDisplay(ScreenWidth * ScreenHeight);
  std::vector<Rgb565> decoded(ScreenWidth * ScreenHeight);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<Rgb565>(i * 2654435761u);
  runner::FrameCrcs crcs(ScreenWidth, ScreenHeight);
  runner::WrittenRows writtenRows;
  uint8_t rowsWritten[ScreenHeight] = {};
  Reply reply;
  Request last;
  Clock::time_point blackFrame{}, resumed{};
  bool loadingTimed = false;
  const Clock::time_point started = Clock::now();
  device.onTickRead = [&] {
    if (loadingTimed || device.DisplayCopies() != 2) return;
    reply.loading = Seconds(blackFrame, Clock::now());
    loadingTimed = true;
  };
  device.onCopyEnded = [&](int copy) {
    const Clock::time_point ended = Clock::now();
    if (copy == 1) blackFrame = ended;
    if (copy < 3) return;
    reply.copy = Seconds(device.drawBegan, ended);
    if (copy == 3) {
      reply.startUp = Seconds(started, ended);
    } else {
      reply.frame = Seconds(resumed, ended);
    }
    if (last.yardstick != Yardstick::None) {
      const Clock::time_point from = Clock::now();
      if (last.yardstick == Yardstick::Floor) {
        std::memcpy(compose.data(), picture.data(), kPictureBytes);
        benchmark::ClobberMemory();
        std::memcpy(floorDisplay.data(), compose.data(), kPictureBytes);
        benchmark::ClobberMemory();
        reply.yardstick = Seconds(from, Clock::now());
      } else {
        // Once to bring both runs into the cache as the copy found the back buffer, then timed.
        CopyPixelRun(compose.data(), picture.data(), ScreenWidth * ScreenHeight);
        benchmark::ClobberMemory();
        const Clock::time_point warm = Clock::now();
        CopyPixelRun(compose.data(), picture.data(), ScreenWidth * ScreenHeight);
        benchmark::ClobberMemory();
        reply.yardstick = Seconds(warm, Clock::now());
      }
    }
    if (last.trace != TraceWork::None) {
      const Clock::time_point from = Clock::now();
      runner::FrameRecord record;
      runner::ReadGameState(&record);
      const uint16_t* pixels = runner::GameFramePixels();
      record.crc = last.trace == TraceWork::Crcs
                       ? crcs.Next(pixels, writtenRows.SinceLast(rowsWritten) ? rowsWritten : nullptr)
                       : runner::PortableFrameCrc(pixels, ScreenWidth * ScreenHeight);
      benchmark::DoNotOptimize(runner::TraceLine(record));
      reply.trace = Seconds(from, Clock::now());
    }
    reply.guardsIntact = device.GuardsIntact();
    for (;;) {
      runner::FrameRecord seen;
      runner::ReadGameState(&seen);
      reply.screen = seen.screen;
      reply.state = seen.state;
      reply.level = seen.level;
      reply.flips = seen.flips;
      reply.playFrames = seen.playFrames;
      reply.listTop = seen.listTop;
      reply.selectorX = seen.selector[0];
      reply.selectorY = seen.selector[1];
      if (!WriteWhole(replies, &reply, sizeof reply) || !ReadWhole(requests, &last, sizeof last)) {
        _exit(1);
      }
      reply = Reply{};
      if (last.ask == Ask::Decode) {
        const Clock::time_point from = Clock::now();
        benchmark::DoNotOptimize(
            DecodePicture("front.tga", ScreenWidth, ScreenHeight, decoded.data()));
        reply.decode = Seconds(from, Clock::now());
        continue;
      }
      break;
    }
    if (last.ask == Ask::Close) {
      platform::RequestClose();
      return;
    }
    for (int i = 0; i < last.inputs; ++i) {
      const Input& input = last.input[i];
      platform::QueueInputMessage(input.action == ScriptAction::KeyDown ? WM_KEYDOWN : WM_KEYUP,
                                  runner::VirtualKeyFor(input.key), 0);
    }
    resumed = Clock::now();
  };
  WCHAR commandLine[1] = {0};
  WinMain(nullptr, nullptr, commandLine, SW_SHOW);
  _exit(0);
}

class GameProcess {
 public:
  explicit GameProcess(const platform::HeadlessDisplayConfig& display = {}) {
    PrivateRoot();
    int toGame[2], fromGame[2];
    if (pipe(toGame) != 0 || pipe(fromGame) != 0) return;
    std::fflush(nullptr);
    child_ = fork();
    if (child_ == 0) {
      close(toGame[1]);
      close(fromGame[0]);
      ServeGame(toGame[0], fromGame[1], display);
    }
    close(toGame[0]);
    close(fromGame[1]);
    requests_ = toGame[1];
    replies_ = fromGame[0];
    ok_ = child_ > 0 && ReadWhole(replies_, &last_, sizeof last_);
  }
  ~GameProcess() {
    if (ok_) {
      Request close;
      close.ask = Ask::Close;
      WriteWhole(requests_, &close, sizeof close);
    }
    if (requests_ >= 0) ::close(requests_);
    if (replies_ >= 0) ::close(replies_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool ok() const { return ok_; }
  const Reply& last() const { return last_; }

  // One frame with these key messages dispatched in the present before it.
  const Reply& Frame(std::initializer_list<Input> inputs = {},
                     Yardstick yardstick = Yardstick::None) {
    Request request;
    request.yardstick = yardstick;
    for (const Input& input : inputs) {
      if (request.inputs < 4) request.input[request.inputs++] = input;
    }
    return Send(request);
  }
  const Reply& Decode() {
    Request request;
    request.ask = Ask::Decode;
    return Send(request);
  }

  // A key pressed in one frame and let go in the next, as a player taps it.
  const Reply& Tap(ScriptKey key) {
    Frame({Down(key)});
    return Frame({Up(key)});
  }

 public:
  const Reply& Send(const Request& request) {
    if (ok_)
      ok_ = WriteWhole(requests_, &request, sizeof request) &&
            ReadWhole(replies_, &last_, sizeof last_);
    if (!ok_) last_ = Reply{};
    return last_;
  }

 private:
  pid_t child_ = -1;
  int requests_ = -1;
  int replies_ = -1;
  bool ok_ = false;
  Reply last_;
};

// ---- taking the game where a figure is measured, by its keys ------------------------------------

// Title, B: the level list, at its first top.
bool ToLevelSelect(GameProcess& game) { return game.Tap(ScriptKey::B).screen == kLevelSelect; }

// The list moves one row on each release of Up or Down.
bool ToListTop(GameProcess& game, int top) {
  for (int step = 0; step < 200 && game.last().listTop != top; ++step) {
    const ScriptKey key = game.last().listTop < top ? ScriptKey::Down : ScriptKey::Up;
    game.Frame({Down(key), Up(key)});
  }
  return game.last().screen == kLevelSelect && game.last().listTop == top;
}

constexpr int kBenchLevel = 17;  // the list's middle row when its top is 15

bool ToPlay(GameProcess& game) {
  return ToLevelSelect(game) && ToListTop(game, kBenchLevel - 2) &&
         game.Tap(ScriptKey::Start).screen == kPlay && game.last().level == kBenchLevel;
}

// In play: B to the title, B to the list (its top kept), Start: the level afresh.
bool PlayAgain(GameProcess& game) {
  return game.Tap(ScriptKey::B).screen == kTitle && ToLevelSelect(game) &&
         game.Tap(ScriptKey::Start).screen == kPlay && game.last().level == kBenchLevel &&
         game.last().playFrames <= 2;
}

// ---- the floor: a frame's unavoidable memory work ----------------------------------------------

// Two 77440-byte copies, compose then copy to the display, run in the game's process after each
// of its title frames, just as each frame benchmark runs them between its own frames.
void Floor(benchmark::State& state) {
  GameProcess game;
  for (auto _ : state) {
    state.SetIterationTime(game.Frame({}, Yardstick::Floor).yardstick);
    if (!game.ok()) {
      state.SkipWithError("the game's process ended");
      break;
    }
  }
}
BENCHMARK(Floor)->Name("floor/two_77440_byte_copies")->UseManualTime();

// Times one frame of the game per iteration with the floor's work run between, each timed on its
// own: the ratio of the two sums compares them at the same moments, which holds on a busy machine
// where figures taken a second apart do not. `inputsFor` gives each frame's keys; `between` may
// take the game on by untimed frames, and says whether it is still where it is measured. With
// `trace`, an iteration is a traced frame (the frame and the trace's work on it) and then an
// untraced one, and the ratio is the traced frames' to the untraced ones'.
void TimeFrames(benchmark::State& state, GameProcess& game, bool reached,
                const std::function<std::vector<Input>(long frame)>& inputsFor = nullptr,
                const std::function<bool(long frame)>& between = nullptr,
                TraceWork trace = TraceWork::None) {
  if (!game.ok() || !reached) {
    state.SkipWithError("the game's keys did not take it to the screen measured");
    return;
  }
  double timedSeconds = 0;
  double yardstickSeconds = 0;
  long frame = 0;
  // One frame on, with its keys; false when the game's process ended or the game left the screen.
  auto step = [&](Yardstick yardstick, TraceWork work, const Reply** reply) {
    Request request;
    request.yardstick = yardstick;
    request.trace = work;
    if (inputsFor) {
      for (const Input& input : inputsFor(frame)) {
        if (request.inputs < 4) request.input[request.inputs++] = input;
      }
    }
    *reply = &game.Send(request);
    ++frame;
    if (!game.ok()) {
      state.SkipWithError("the game's process ended");
      return false;
    }
    if (between && !between(frame)) {
      state.SkipWithError("the game left the screen measured");
      return false;
    }
    return true;
  };
  for (auto _ : state) {
    const Reply* reply = nullptr;
    if (trace == TraceWork::None) {
      if (!step(Yardstick::Floor, trace, &reply)) break;
      timedSeconds += reply->frame;
      yardstickSeconds += reply->yardstick;
      state.SetIterationTime(reply->frame);
    } else {
      if (!step(Yardstick::None, trace, &reply)) break;
      const double traced = reply->frame + reply->trace;
      if (!step(Yardstick::None, TraceWork::None, &reply)) break;
      timedSeconds += traced;
      yardstickSeconds += reply->frame;
      state.SetIterationTime(traced);
    }
  }
  if (yardstickSeconds > 0) {
    state.counters[trace == TraceWork::None ? "x_floor" : "x_untraced"] =
        timedSeconds / yardstickSeconds;
  }
}

// ---- frames: the frame loop's whole turn on each screen -----------------------------------------

void TitleFrame(benchmark::State& state) {
  GameProcess game;
  TimeFrames(state, game, game.last().screen == kTitle);
}
BENCHMARK(TitleFrame)->Name("frame/title")->UseManualTime();

void LevelSelectFrame(benchmark::State& state) {
  GameProcess game;
  const bool reached = ToLevelSelect(game) && ToListTop(game, static_cast<int>(state.range(0)));
  TimeFrames(state, game, reached);
}
BENCHMARK(LevelSelectFrame)
    ->Name("frame/level_select/top")
    ->Arg(LevelListTopMin)
    ->Arg(47)
    ->Arg(LevelListTopMax)
    ->UseManualTime();

// The play clock runs at rest; the level starts again, untimed, before its limit ends it.
void PlayAtRestFrame(benchmark::State& state) {
  GameProcess game;
  TimeFrames(state, game, ToPlay(game), nullptr, [&game](long) {
    if (game.last().playFrames < 25000) return game.last().screen == kPlay;
    return PlayAgain(game);
  });
}
BENCHMARK(PlayAtRestFrame)->Name("frame/play/at_rest")->UseManualTime();

// One lap: right across the board, a flip, left back, a flip; the level starts afresh, untimed,
// after each lap.
constexpr long kLap = 64;

std::vector<Input> LapInputs(long frame) {
  switch (frame % kLap) {
    case 0:
      return {Down(ScriptKey::Right)};
    case 28:
      return {Up(ScriptKey::Right), Down(ScriptKey::Start)};
    case 30:
      return {Up(ScriptKey::Start), Down(ScriptKey::Left)};
    case 58:
      return {Up(ScriptKey::Left), Down(ScriptKey::Start)};
    case 60:
      return {Up(ScriptKey::Start)};
    default:
      return {};
  }
}

bool NextLap(GameProcess& game, long frame) {
  const bool playing = game.last().screen == kPlay && game.last().state == 0;
  return playing && (frame % kLap != 0 || (game.last().selectorX == 0 && PlayAgain(game)));
}

void MovingLaps(benchmark::State& state, TraceWork trace) {
  GameProcess game;
  TimeFrames(
      state, game, ToPlay(game), LapInputs, [&game](long frame) { return NextLap(game, frame); },
      trace);
}

void PlayMovingFrame(benchmark::State& state) { MovingLaps(state, TraceWork::None); }
BENCHMARK(PlayMovingFrame)->Name("frame/play/moving_and_flipping")->UseManualTime();

// Help opens from play with A.
void HelpFrame(benchmark::State& state) {
  GameProcess game;
  const bool reached = ToPlay(game) && game.Tap(ScriptKey::A).screen == kHelp;
  TimeFrames(state, game, reached);
}
BENCHMARK(HelpFrame)->Name("frame/help")->UseManualTime();

// ---- a traced frame against the same frames untraced --------------------------------------------

// The frame and what the trace adds to it: the record, the presented frame's CRC and the line.
// Frames are traced and untraced in turn, so the CRC covers what changed over two frames.
void TracedTitle(benchmark::State& state) {
  GameProcess game;
  TimeFrames(state, game, game.last().screen == kTitle, nullptr, nullptr, TraceWork::Crcs);
}
BENCHMARK(TracedTitle)->Name("trace/title")->UseManualTime();

void TracedPlayMoving(benchmark::State& state) { MovingLaps(state, TraceWork::Crcs); }
BENCHMARK(TracedPlayMoving)->Name("trace/play/moving_and_flipping")->UseManualTime();

// As the trace was made before: every frame's pixels split into bytes for zlib, changed or not.
void TracedPlayMovingByteByByte(benchmark::State& state) {
  MovingLaps(state, TraceWork::EveryByte);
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

// The title's copies, each timed between the display calls; the yardstick, run in the game's
// process after each: what the plain layout's copy does, one run of the whole picture, into
// memory of its own.
void CopyInLayout(benchmark::State& state, const CopyLayout& layout) {
  // The whole copy: with the skips, a title frame like the last copies nothing.
  GameSkips = 0;
  platform::HeadlessDisplayConfig config;
  config.width = layout.width;
  config.height = layout.height;
  config.xPitch = layout.xPitch;
  config.yPitch = layout.yPitch;
  GameProcess game(config);
  GameSkips = 1;
  if (!game.ok()) {
    state.SkipWithError("the game did not start");
    return;
  }
  double copySeconds = 0;
  double plainSeconds = 0;
  for (auto _ : state) {
    const Reply& reply = game.Frame({}, Yardstick::Plain);
    if (!game.ok() || !reply.guardsIntact) {
      state.SkipWithError(game.ok() ? "the copy wrote outside the display"
                                    : "the game's process ended");
      break;
    }
    copySeconds += reply.copy;
    plainSeconds += reply.yardstick;
    state.SetIterationTime(reply.copy);
  }
  if (plainSeconds > 0) state.counters["x_plain"] = copySeconds / plainSeconds;
}

// ---- loading ------------------------------------------------------------------------------------

// DecodePicture, the pure reader the tools reuse, on the pack the game has open, between frames.
void DecodeTitlePicture(benchmark::State& state) {
  GameProcess game;
  for (auto _ : state) {
    state.SetIterationTime(game.Decode().decode);
    if (!game.ok()) {
      state.SkipWithError("the game's process ended");
      break;
    }
  }
}
BENCHMARK(DecodeTitlePicture)->Name("load/decode_picture_176x220")->UseManualTime();

// A whole start per iteration, in a new process: LoadAssets as the start runs it (from the black
// frame to the first frame's clock read: the data directory, the loading, the clear), and the
// start as the device's start-up code runs it, to the first title frame on the display.
void StartFigure(benchmark::State& state, double Reply::*figure) {
  for (auto _ : state) {
    GameProcess game;
    if (!game.ok()) {
      state.SkipWithError("the game did not start");
      break;
    }
    state.SetIterationTime(game.last().*figure);
  }
}

void LoadAllAssets(benchmark::State& state) { StartFigure(state, &Reply::loading); }
BENCHMARK(LoadAllAssets)->Name("load/load_assets")->UseManualTime();

void StartUp(benchmark::State& state) { StartFigure(state, &Reply::startUp); }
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
        (counter[2] == 'f'   ? figure.xFloor
         : counter[2] == 'p' ? figure.xPlain
                             : figure.xUntraced) = found->second;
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
  // Frames as they were before the skips, in the same run: every draw done, every copy whole.
  const std::pair<const char*, void (*)(benchmark::State&)> everyDraw[] = {
      {"frame/title/every_draw", TitleFrame},
      {"frame/level_select/every_draw/top", LevelSelectFrame},
      {"frame/play/moving_and_flipping/every_draw", PlayMovingFrame},
      {"frame/help/every_draw", HelpFrame}};
  for (const auto& [name, frame] : everyDraw) {
    auto* registered = benchmark::RegisterBenchmark(name, [frame = frame](benchmark::State& state) {
      GameSkips = 0;
      frame(state);
      GameSkips = 1;
    });
    registered->UseManualTime();
    if (frame == LevelSelectFrame) registered->Arg(47);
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
