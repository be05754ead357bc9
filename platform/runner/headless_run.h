// `razezade --headless`: the real game on the headless device, fed by a script, ending by itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace runner {

struct ScreenshotRequest {
  int frame = 0;
  std::string path;
};

struct HeadlessOptions {
  bool help = false;
  bool haveScript = false;
  std::string scriptPath;
  bool haveFrames = false;
  int frames = 0;
  bool haveTrace = false;
  std::string tracePath;  // "-" for standard output
  std::vector<ScreenshotRequest> screenshots;
  bool haveRoot = false;
  std::string root;
};

// Reads the options that follow the program name; "--headless" itself is accepted anywhere.
// On failure returns false with a message in *error.
bool ParseHeadlessOptions(int argc, char** argv, HeadlessOptions* options, std::string* error);
void PrintHeadlessUsage(std::FILE* out);

// Exit status: 0 when the run ended (quit, closed or frames), 2 for a usage or script error, 1
// when a trace or screenshot could not be written.
int RunHeadless(int argc, char** argv);

}  // namespace runner
