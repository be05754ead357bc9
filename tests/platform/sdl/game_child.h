// Runs the real game on the desktop device in a child process, so that every run starts with the
// game's program-wide state fresh, as a new process would. The child is steered from the device's
// copy hook by a list of steps; each step returns true when it is done.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_interface.h"
#include "platform/sdl/sdl_device.h"

struct ChildStep {
  std::string name;
  std::function<bool(int copy, int stepCopies)> run;  // stepCopies: copies since the step began
  int timeoutCopies = 200;
};

struct ChildResult {
  bool exited = false;
  int code = -1;
  std::string log;
};

using StepMaker = std::function<std::vector<ChildStep>(platform::sdl::SdlDevice&)>;

// The child's side: WinMain on an SdlDevice, driven through the steps. 0 when WinMain returned 0
// after every step; 10 + n when step n timed out or the game ended before it; 3 when the device
// did not start; 4 when the device failed while the game ran (the log says how).
inline int RunSteppedGame(const platform::sdl::DesktopOptions& options, const StepMaker& makeSteps,
                          FILE* log) {
  platform::sdl::SdlDevice device(options);
  std::string error;
  if (!device.Start(&error)) {
    std::fprintf(log, "device did not start: %s\n", error.c_str());
    return 3;
  }
  std::vector<ChildStep> steps = makeSteps(device);
  size_t current = 0;
  int stepStart = 0;
  int failed = 0;
  device.onCopyEnded = [&](int copy) {
    if (failed != 0 || current >= steps.size()) {
      return;
    }
    if (stepStart == 0) {
      stepStart = copy;
    }
    ChildStep& step = steps[current];
    if (step.run(copy, copy - stepStart)) {
      std::fprintf(log, "copy %d: %s done\n", copy, step.name.c_str());
      ++current;
      stepStart = 0;
    } else if (copy - stepStart > step.timeoutCopies) {
      std::fprintf(log, "copy %d: %s timed out\n", copy, step.name.c_str());
      failed = 10 + static_cast<int>(current);
      platform::RequestClose();
    }
  };
  platform::InstallDevice(&device);
  WCHAR commandLine[1] = {0};
  int code = WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr,
                     commandLine, SW_SHOW);
  platform::InstallDevice(nullptr);
  if (failed == 0 && current < steps.size()) {
    std::fprintf(log, "the game ended at step %zu (%s)\n", current, steps[current].name.c_str());
    failed = 10 + static_cast<int>(current);
  }
  std::fprintf(log, "WinMain returned %d\n", code);
  if (device.Failed()) {
    std::fprintf(log, "device failed: %s\n", device.Failure().c_str());
    return failed != 0 ? failed : 4;
  }
  return failed != 0 ? failed : code;
}

constexpr unsigned kChildSeconds = 120;

inline ChildResult RunGameInChild(const platform::sdl::DesktopOptions& options,
                                  const StepMaker& makeSteps, const std::string& logPath) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(kChildSeconds);  // a game that never ends fails its test instead of hanging it
    FILE* log = std::fopen(logPath.c_str(), "w");
    int code = RunSteppedGame(options, makeSteps, log);  // the device is gone when this returns
    std::fclose(log);
    _exit(code);
  }
  ChildResult result;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.log = "the child was ended by signal " + std::to_string(WTERMSIG(status)) +
                 (WTERMSIG(status) == SIGALRM ? " (it ran too long)" : "") + "\n";
  }
  if (FILE* log = std::fopen(logPath.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, log) != nullptr) result.log += buffer;
    std::fclose(log);
  }
  return result;
}
