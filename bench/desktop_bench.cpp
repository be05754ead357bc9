// The desktop game's cost: runs the real game on the SDL device for some seconds, on the title
// screen at rest, in play with no key held or in play with the selector moving, and reports the
// process's CPU share (getrusage: every thread, user and system, and the copies that ran ahead),
// its wake-ups (the voluntary and involuntary context switches of every thread, from /proc, and of
// those copies), its rests, runs ahead and the audio device's rests, and the frame period on the
// grid between the frames presented at their moment. Keys reach the game as SDL events, as a
// player's do. Goals: on the title at most 1 wake-up a second and 0.03 % of a core, in play with
// no key held 2.5 and 0.05 %, moving no more than a peer puzzle moving (1.2 %); 31.000 ms frames.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <time.h>
#include <limits.h>
#include <algorithm>
#include <map>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frame_loop.h"
#include "platform/device.h"
#include "platform/host_interface.h"
#include "platform/sdl/sdl_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every thread's, and the copies that ran ahead (children, counted once reaped).
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

uint64_t ChildSwitches() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<uint64_t>(usage.ru_nvcsw + usage.ru_nivcsw);
}

// Context switches, voluntary and involuntary, of one thread of this process.
uint64_t SwitchesOf(const std::string& task) {
  FILE* status = std::fopen(("/proc/self/task/" + task + "/status").c_str(), "r");
  if (status == nullptr) return 0;
  uint64_t switches = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned long long count = 0;
    if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &count) == 1 ||
        std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &count) == 1) {
      switches += count;
    }
  }
  std::fclose(status);
  return switches;
}

struct Wakeups {
  std::map<std::string, uint64_t> threads;  // each thread's, by its id
  uint64_t children = 0;                   // the copies that ran ahead, once reaped
  uint64_t game = 0;                       // the game's thread: the main one
};

Wakeups CountWakeups() {
  Wakeups counted;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      counted.threads[entry->d_name] = SwitchesOf(entry->d_name);
    }
    closedir(tasks);
  }
  counted.game = SwitchesOf(std::to_string(getpid()));
  counted.children = ChildSwitches();
  return counted;
}

// Wake-ups from `start` to `end` of every thread (one that began meanwhile counts from 0; one that
// ended meanwhile, such as the audio thread of a device put to rest, is counted up to `start`
// only) and of the copies that ran ahead.
uint64_t AllWakeupsBetween(const Wakeups& start, const Wakeups& end) {
  uint64_t all = end.children - start.children;
  for (const auto& [thread, count] : end.threads) {
    auto before = start.threads.find(thread);
    all += count - (before == start.threads.end() ? 0 : before->second);
  }
  return all;
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The floor at rest: a thread that does nothing but wake once every 31 ms, what any game showing
// 31-ms frames pays on this machine. Its CPU share, in percent.
double RestFloorShare(int seconds) {
  const double cpuStart = ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    next += std::chrono::microseconds(31000);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
    timespec until{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  return 100.0 * (ThreadCpuSeconds() - cpuStart) /
         std::chrono::duration<double>(Clock::now() - start).count();
}

void Usage(FILE* out) {
  std::fputs(
      "Usage: razezade-bench-desktop [--scene title|still|play] [--seconds N] [--sound] [--scale N]\n"
      "                              [--no-look-ahead]\n"
      "\n"
      "Runs the game in a window (an X display is needed: Xvfb will do) and reports the CPU share\n"
      "of the game's process and its frame period.\n"
      "  --scene S    title: the title screen at rest (default); still: a level with no key held;\n"
      "               play: a level with the selector\n"
      "               moving across the board and back, flipping at each end (keys sent as SDL\n"
      "               events)\n"
      "  --seconds N  how long to measure, after a one-second warm-up (default 10)\n"
      "  --sound      open the audio device as the game normally does (default: muted)\n"
      "  --scale N    window scale (default 3)\n"
      "  --no-look-ahead  wake for every frame, as before the desktop ran frames ahead\n",
      out);
}

// A key as the keyboard gives it, through SDL's own queue.
void SendKey(SDL_Keycode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

// The play scene's keys by display copy: B twice (title, then level select) opens a level; then
// laps of 64 frames, right across the board, a flip, left back, a flip.
void PlayKeys(int copy, bool moving) {
  constexpr int kFirstLap = 20;
  switch (copy) {
    case 5:
      SendKey(SDLK_b, true);
      return;
    case 6:
      SendKey(SDLK_b, false);
      return;
    case 10:
      SendKey(SDLK_b, true);
      return;
    case 11:
      SendKey(SDLK_b, false);
      return;
    default:
      break;
  }
  if (copy < kFirstLap || !moving) return;
  switch ((copy - kFirstLap) % 64) {
    case 0:
      SendKey(SDLK_RIGHT, true);
      break;
    case 28:
      SendKey(SDLK_RIGHT, false);
      SendKey(SDLK_SPACE, true);
      break;
    case 30:
      SendKey(SDLK_SPACE, false);
      SendKey(SDLK_LEFT, true);
      break;
    case 58:
      SendKey(SDLK_LEFT, false);
      SendKey(SDLK_SPACE, true);
      break;
    case 60:
      SendKey(SDLK_SPACE, false);
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  bool lookAhead = true;
  std::string scene = "title";
  platform::sdl::DesktopOptions options;
  options.mute = true;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      Usage(stdout);
      return 0;
    } else if (option == "--scene" && i + 1 < argc) {
      scene = argv[++i];
      if (scene != "title" && scene != "still" && scene != "play") {
        std::fprintf(stderr, "razezade-bench-desktop: --scene wants title, still or play, not '%s'\n",
                     scene.c_str());
        return 2;
      }
    } else if (option == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (option == "--scale" && i + 1 < argc) {
      options.scale = std::atoi(argv[++i]);
    } else if (option == "--sound") {
      options.mute = false;
    } else if (option == "--no-look-ahead") {
      lookAhead = false;
    } else {
      std::fprintf(stderr, "razezade-bench-desktop: bad option '%s'\n", option.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (seconds < 1 || seconds > 3600 || options.scale < 1 || options.scale > 16) {
    std::fprintf(stderr, "razezade-bench-desktop: --seconds wants 1 to 3600, --scale 1 to 16\n");
    return 2;
  }
  const double floorShare = RestFloorShare(std::min(seconds, 5));
  std::string pack = RZ_GRAPH_DIR;  // the build's default pack
  struct stat info {};
  if (stat((pack + "/vornsel.idx").c_str(), &info) != 0) {
    std::fprintf(stderr, "razezade-bench-desktop: no pack in %s (build the default pack first)\n",
                 pack.c_str());
    return 1;
  }
  // A private root, runtime and configuration directory: a game already running for the user
  // must not make this one step aside, and the build's pack stays as it is.
  char scratch[] = "/tmp/rz-bench-XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("razezade-bench-desktop: mkdtemp");
    return 1;
  }
  std::string dir = scratch;
  std::string copy = "mkdir -p '" + dir + "/root/Graph' '" + dir + "/runtime' && chmod 700 '" +
                     dir + "/runtime' && cp '" + pack + "'/vornsel.* '" + dir + "/root/Graph/'";
  if (std::system(copy.c_str()) != 0) {
    std::fprintf(stderr, "razezade-bench-desktop: cannot copy the pack to %s\n", dir.c_str());
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  options.root = dir + "/root";

  std::vector<Clock::time_point> copies;
  // Each copy's frame on the host's clock as presented and on the grid, and whether it was drawn.
  struct Shown {
    int copy;
    int64_t presented;
    int64_t moment;
    bool drawn;
  };
  std::vector<Shown> shown;
  uint64_t lastDraws = 0;
  uint64_t runsStart = 0;
  uint64_t restedStart = 0;
  uint64_t audioRestsStart = 0;
  Clock::time_point measureStart;
  double cpuStart = 0;
  double cpuUsed = 0;
  double wall = 0;
  uint64_t drawsStart = 0;
  Wakeups wakeupsStart;
  uint64_t wakeupsAll = 0;
  uint64_t wakeupsGame = 0;
  uint64_t frameRestsStart = 0;
  uint64_t frameRests = 0;
  uint64_t earlyWakesStart = 0;
  uint64_t earlyWakes = 0;
  uint64_t draws = 0;
  uint64_t runs = 0;
  uint64_t runsFailed = 0;
  double forkMs = 0;
  uint64_t rested = 0;
  uint64_t audioRests = 0;
  uint64_t longestReady = 0;
  bool measuring = false;
  bool done = false;
  int exitCode = 0;
  const bool play = scene != "title";
  const bool moving = scene == "play";
  bool reachedPlay = false;
  {
    platform::sdl::SdlDevice device(options);
    std::string error;
    if (!device.Start(&error)) {
      std::fprintf(stderr, "razezade-bench-desktop: %s\n", error.c_str());
      return 1;
    }
    Clock::time_point started = Clock::now();
    device.Plan().Enable(lookAhead);
    device.onCopyEnded = [&](int copy) {
      Clock::time_point now = Clock::now();
      if (done) return;
      if (play) PlayKeys(copy, moving);
      if (!measuring && now - started >= std::chrono::seconds(1)) {
        measuring = true;  // past loading and the first title frames
        measureStart = now;
        cpuStart = CpuSeconds();
        drawsStart = device.Window().Draws();
        wakeupsStart = CountWakeups();
        frameRestsStart = device.Clock().FrameRests();
        earlyWakesStart = device.EarlyWakes();
        runsStart = device.Plan().RunsAhead();
        restedStart = device.Plan().FramesRestedPast();
        audioRestsStart = device.Audio().Rests();
        lastDraws = device.Window().Draws();
      }
      if (!measuring) return;
      copies.push_back(now);
      const uint64_t drawsNow = device.Window().Draws();
      shown.push_back({copy, platform::sdl::MonotonicNanos(), device.Clock().FrameMoment(), drawsNow != lastDraws});
      lastDraws = drawsNow;
      if (now - measureStart >= std::chrono::seconds(seconds)) {
        cpuUsed = CpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(now - measureStart).count();
        draws = device.Window().Draws() - drawsStart;
        const Wakeups now = CountWakeups();
        wakeupsAll = AllWakeupsBetween(wakeupsStart, now);
        wakeupsGame = now.game - wakeupsStart.game;
        frameRests = device.Clock().FrameRests() - frameRestsStart;
        earlyWakes = device.EarlyWakes() - earlyWakesStart;
        runs = device.Plan().RunsAhead() - runsStart;
        runsFailed = device.Plan().RunsFailed();
        forkMs = device.Plan().RunsAhead() > 0
                     ? static_cast<double>(device.Plan().ForkNanos()) / 1e6 / static_cast<double>(device.Plan().RunsAhead())
                     : 0.0;
        rested = device.Plan().FramesRestedPast() - restedStart;
        audioRests = device.Audio().Rests() - audioRestsStart;
        longestReady = device.Audio().LongestReadyMicros();
        reachedPlay = CurrentScreen == ScreenPlay;
        done = true;
        platform::RequestClose();
      }
    };
    platform::InstallDevice(&device);
    WCHAR commandLine[1] = {0};
    exitCode = WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr,
                       commandLine, SW_SHOW);
    platform::InstallDevice(nullptr);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);  // the run's own folder, whatever is left in it
  if (!done || copies.size() < 3) {
    std::fprintf(stderr,
                 "razezade-bench-desktop: the game ended before the measurement did (exit %d)\n",
                 exitCode);
    return 1;
  }
  if (play && !reachedPlay) {
    std::fprintf(stderr, "razezade-bench-desktop: the play scene never reached the play screen\n");
    return 1;
  }
  // The period on the grid: from the first frame presented at its moment to the last, over the
  // frames between (those rested past and run on waking are counted, not timed).
  const Shown* first = nullptr;
  const Shown* last = nullptr;
  double latestDrawnMs = 0;
  int drawn = 0;
  for (const Shown& frame : shown) {
    const double lateMs = static_cast<double>(frame.presented - frame.moment) / 1e6;
    if (lateMs < 2.0) {
      if (first == nullptr) first = &frame;
      last = &frame;
    }
    if (frame.drawn) {
      ++drawn;
      latestDrawnMs = std::max(latestDrawnMs, lateMs);
    }
  }
  double share = 100.0 * cpuUsed / wall;
  std::printf("%s, %.1f s, %zu frames, %llu window redraws%s\n",
              moving ? "play, selector moving" : play ? "play, no key held" : "title screen", wall,
              shown.size(), static_cast<unsigned long long>(draws),
              lookAhead ? "" : " (no look-ahead)");
  const double goal = moving ? 1.2 : play ? 0.05 : 0.03;
  std::printf("cpu: %.3f %% of one core, copies that ran ahead included (goal at or under %.2f %%: %.2f x the "
              "goal); the floor, a bare wake every 31 ms: %.3f %%, so %.2f x the floor\n",
              share, goal, share / goal, floorShare, floorShare > 0 ? share / floorShare : 0.0);
  const double allWakeups = static_cast<double>(wakeupsAll) / wall;
  const double wakeGoal = moving ? 0 : play ? 2.5 : 1.0;
  std::printf("wake-ups: %.2f a second of all threads and the copies that ran ahead", allWakeups);
  if (wakeGoal > 0) std::printf(" (goal at or under %.1f: %.2f x)", wakeGoal, allWakeups / wakeGoal);
  std::printf(", %.2f of the game's thread\n", static_cast<double>(wakeupsGame) / wall);
  std::printf("rests: %llu to the next frame, %llu woken early (input, window, a second copy); "
              "%llu runs ahead (%llu failed in all, %.2f ms a fork), %llu frames rested past\n",
              static_cast<unsigned long long>(frameRests), static_cast<unsigned long long>(earlyWakes),
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(runsFailed),
              forkMs, static_cast<unsigned long long>(rested));
  std::printf("sound: %llu rests of the audio device, longest opening again %.3f ms\n",
              static_cast<unsigned long long>(audioRests), static_cast<double>(longestReady) / 1000.0);
  if (first != nullptr && last != nullptr && last->copy > first->copy) {
    const double period = static_cast<double>(last->presented - first->presented) / 1e6 /
                          (last->copy - first->copy);
    std::printf("frame period: %.4f ms over %d frames, %.1f s (goal 31.000 +/- 0.05 ms); %d frames drawn, "
                "the latest %.2f ms after its moment on the grid\n",
                period, last->copy - first->copy,
                static_cast<double>(last->presented - first->presented) / 1e9, drawn, latestDrawnMs);
  } else {
    std::printf("frame period: too few frames presented at their moment to measure\n");
  }
  return 0;
}
