// The desktop game's cost: runs the real game on the SDL device for some seconds, on the title
// screen at rest, in play with no key held or in play with the selector moving, and reports the process's CPU share
// (getrusage: every thread, user and system), its wake-ups (the voluntary and involuntary context
// switches of every thread, from /proc, and of the game's thread alone) and the frame period
// measured between display copies. Keys reach the game as SDL events, as a player's do. Goals: at
// rest 0.3 % of one core and 40 wake-ups a second of the game's thread at most, moving 1.5 %; a
// median period of 31 ms in both scenes.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <time.h>
#include <limits.h>
#include <algorithm>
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

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
  uint64_t all = 0;   // every thread's, those that ended meanwhile left out
  uint64_t game = 0;  // the game's thread: the main one
};

Wakeups CountWakeups() {
  Wakeups counted;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      counted.all += SwitchesOf(entry->d_name);
    }
    closedir(tasks);
  }
  counted.game = SwitchesOf(std::to_string(getpid()));
  return counted;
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
      "\n"
      "Runs the game in a window (an X display is needed: Xvfb will do) and reports the CPU share\n"
      "of the game's process and its frame period.\n"
      "  --scene S    title: the title screen at rest (default); still: a level with no key held;\n"
      "               play: a level with the selector\n"
      "               moving across the board and back, flipping at each end (keys sent as SDL\n"
      "               events)\n"
      "  --seconds N  how long to measure, after a one-second warm-up (default 10)\n"
      "  --sound      open the audio device as the game normally does (default: muted)\n"
      "  --scale N    window scale (default 3)\n",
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
  Clock::time_point measureStart;
  double cpuStart = 0;
  double cpuUsed = 0;
  double wall = 0;
  uint64_t drawsStart = 0;
  Wakeups wakeupsStart;
  Wakeups wakeups;
  uint64_t frameRestsStart = 0;
  uint64_t frameRests = 0;
  uint64_t earlyWakesStart = 0;
  uint64_t earlyWakes = 0;
  uint64_t draws = 0;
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
      }
      if (!measuring) return;
      copies.push_back(now);
      if (now - measureStart >= std::chrono::seconds(seconds)) {
        cpuUsed = CpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(now - measureStart).count();
        draws = device.Window().Draws() - drawsStart;
        const Wakeups now = CountWakeups();
        wakeups.all = now.all - wakeupsStart.all;
        wakeups.game = now.game - wakeupsStart.game;
        frameRests = device.Clock().FrameRests() - frameRestsStart;
        earlyWakes = device.EarlyWakes() - earlyWakesStart;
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
  std::vector<double> periods;
  for (size_t i = 1; i < copies.size(); ++i) {
    periods.push_back(std::chrono::duration<double, std::milli>(copies[i] - copies[i - 1]).count());
  }
  std::sort(periods.begin(), periods.end());
  double median = periods[periods.size() / 2];
  double share = 100.0 * cpuUsed / wall;
  std::printf("%s, %.1f s, %zu frames, %llu window redraws\n",
              moving ? "play, selector moving" : play ? "play, no key held" : "title screen", wall,
              periods.size(),
              static_cast<unsigned long long>(draws));
  const double goal = moving ? 1.5 : 0.3;
  std::printf("cpu: %.2f %% of one core (goal at or under %.1f %%: %.2f x the goal); the floor, a bare "
              "wake every 31 ms: %.2f %%, so %.2f x the floor\n",
              share, goal, share / goal, floorShare, floorShare > 0 ? share / floorShare : 0.0);
  const double gameWakeups = static_cast<double>(wakeups.game) / wall;
  std::printf("wake-ups: %.1f a second of the game's thread (goal at or under 40 at rest: %.2f x), "
              "%.1f of all threads\n",
              gameWakeups, gameWakeups / 40, static_cast<double>(wakeups.all) / wall);
  std::printf("rests: %llu to the next frame, %llu woken early (input, window, a second copy)\n",
              static_cast<unsigned long long>(frameRests),
              static_cast<unsigned long long>(earlyWakes));
  std::printf("frame period: median %.2f ms, min %.2f ms, max %.2f ms (goal 31 ms +/- 1)\n", median,
              periods.front(), periods.back());
  return 0;
}
