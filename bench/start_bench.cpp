// The game's start-up as a user's shell sees it: `razezade --headless --frames 1`, `--version` and
// `--help`, each run many times as a process of its own, and the CPU time (user and system, from
// wait4) and the peak resident size of each. The floor runs in the same session: /bin/true, a
// process that does nothing. Goals: at or under 3 ms of CPU and 4 MB resident for each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs a fixed table of commands one after another and prints a line of medians for each. RunOnce
// spawns and reaps one child; main gathers the figures of its good runs and passes CPU time and
// size to Median separately, so the two on a line may come from different runs. A failed run ends
// the sampling of its own command only, and makes the exit status 1.
extern char** environ;

namespace {

struct Run {
  double cpuMs = 0;
  double residentMb = 0;
  // Stays false unless the child was started, reaped and exited with 0; the figures count only
  // then.
  bool ok = false;
};

// The first word must be a path, since posix_spawn does not search PATH.
Run RunOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // The pointers borrow the strings in command, which outlive the spawn.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  Run run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // Gives the usage of this child alone, where getrusage would add up all children reaped so far.
  if (wait4(child, &status, 0, &usage) != child) return run;
  // User 1500 us and system 700 us, with no whole seconds, give 2.2 ms.
  run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  // Linux counts ru_maxrss in kilobytes: 3584 gives 3.5.
  run.residentMb = usage.ru_maxrss / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Sorts its own copy. The list must not be empty; an even count takes the upper middle value, so
// 50 values give the 26th smallest.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 50;
  std::string game = RZ_GAME_EXE;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::puts(
          "Usage: razezade-bench-start [--runs N] [--game PATH]\n"
          "\n"
          "Starts the game N times (default 50) for each of: a one-frame headless run, --version and\n"
          "--help; and /bin/true, the floor. Prints the median CPU time and peak resident size.");
      return 0;
    } else if (option == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (option == "--game" && i + 1 < argc) {
      game = argv[++i];
    } else {
      std::fprintf(stderr, "razezade-bench-start: bad option '%s' (--help lists them)\n", option.c_str());
      return 2;
    }
  }
  // atoi turns a word that is no number into 0, which becomes one run here.
  if (runs < 1) runs = 1;
  struct Scene {
    const char* name;
    std::vector<std::string> command;
    bool goal;
  };
  const Scene scenes[] = {
      {"floor: /bin/true", {"/bin/true"}, false},
      {"razezade --headless --frames 1", {game, "--headless", "--frames", "1"}, true},
      {"razezade --version", {game, "--version"}, true},
      {"razezade --help", {game, "--help"}, true},
  };
  std::printf("%-34s %10s %10s %12s %12s\n", "start-up, median of runs", "cpu ms", "x goal",
              "resident MB", "x goal");
  int status = 0;
  for (const Scene& scene : scenes) {
    std::vector<double> cpu;
    std::vector<double> resident;
    for (int i = 0; i < runs; ++i) {
      Run run = RunOnce(scene.command);
      if (!run.ok) {
        std::fprintf(stderr, "razezade-bench-start: %s failed\n", scene.name);
        status = 1;
        break;
      }
      cpu.push_back(run.cpuMs);
      resident.push_back(run.residentMb);
    }
    // The first run failed: there is nothing for Median to index.
    if (cpu.empty()) continue;
    const double cpuMs = Median(cpu);
    const double residentMb = Median(resident);
    if (scene.goal) {
      // A ratio of 1.00 is just at the goal; 2.4 ms shows as 0.80.
      std::printf("%-34s %10.2f %10.2f %12.2f %12.2f\n", scene.name, cpuMs, cpuMs / 3.0, residentMb,
                  residentMb / 4.0);
    } else {
      std::printf("%-34s %10.2f %10s %12.2f %12s\n", scene.name, cpuMs, "", residentMb, "");
    }
  }
  std::puts("goals: at or under 3 ms of CPU and 4 MB resident");
  // A missed goal leaves this at 0.
  return status;
}
