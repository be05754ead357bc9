// The desktop between frames: its clock rests from the frame loop's first poll until the next
// frame may begin. Whatever wakes a rest is taken at once, and input taken then must reach the
// game, and the recording, exactly as if the next present had taken it. Here a second copy's
// request wakes the resting game (a thread of the test asks as a second start would), with a key
// already in SDL's queue; the session's recording, replayed headless, must show every frame as the
// window showed it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "platform/runner/headless_run.h"
#include "platform/sdl/instance.h"
#include "shell/entry.h"
#include "tests/e2e/trace_reader.h"
#include "tests/platform/sdl/game_child.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/platform/sdl/sdl_env.h"
#include "tests/platform/sdl/sdl_events.h"
#include "tests/support/pack_root.h"
#include "tests/support/temp_dir.h"

namespace {

using rz_test::PushSdlKey;
using rz_test::PushSdlQuit;

// What the child saw: each frame's screen and list top as presented, and how many of the keys
// sent during rests were taken in the rest they were sent in.
struct Seen {
  std::vector<std::pair<int, int>> frames;  // index: frame number
  std::atomic<int> lastCopy{0};
  std::atomic<int> sentInRests{0};
  std::atomic<int> takenInTheirRest{0};
  std::atomic<int> answered{0};
};

// A key sent a few milliseconds into the rest after `copy`, then a second copy's question, which
// wakes the rest: both are taken then, unless the thread came too late for that rest.
std::thread KeyInARest(Seen* seen, const std::string& runtime, SDL_Keycode key, bool down, int copy) {
  return std::thread([=] {
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    PushSdlKey(key, down);
    platform::sdl::SingleInstance second(runtime);
    if (second.FindRunningWindow(MainWindowClassName, MainWindowTitle)) ++seen->answered;
    ++seen->sentInRests;
    if (seen->lastCopy == copy) ++seen->takenInTheirRest;
  });
}

class RestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeGameRoot(dir.Path() + "/live-root")) << "the default pack has not been built";
    ASSERT_TRUE(MakeGameRoot(dir.Path() + "/replay-root"));
    UsePrivateSession(dir.Path());
    options.root = dir.Path() + "/live-root";
    options.mute = true;
    options.recordPath = dir.Path() + "/session.txt";
  }
  TempDir dir;
  rz_test::ScopedEnv env{rz_test::DummyVideo()};
  platform::sdl::DesktopOptions options;
};

TEST_F(RestTest, InputTakenInARestReachesTheNextFrameAndTheRecordingAlike) {
  constexpr int kAttempts = 8;
  const std::string runtime = dir.Path() + "/runtime";
  const std::string seenPath = dir.Path() + "/seen.txt";
  ChildResult result = RunGameInChild(
      options,
      [&](platform::sdl::SdlDevice&) {
        static Seen seen;
        static std::thread asker;
        auto note = [](int copy) {
          seen.lastCopy = copy;
          if (copy >= 2) {
            seen.frames.resize(static_cast<size_t>(copy - 1));
            seen.frames[static_cast<size_t>(copy - 2)] = {CurrentScreen, LevelListTop};
          }
        };
        std::vector<ChildStep> steps;
        steps.push_back({"the title", [=](int copy, int) {
                           note(copy);
                           return copy > 4 && CurrentScreen == ScreenTitle;
                         }});
        steps.push_back({"B opens the list", [=](int copy, int n) {
                           note(copy);
                           if (n == 0) PushSdlKey(SDLK_b, true);
                           if (n == 4) PushSdlKey(SDLK_b, false);
                           return n >= 5 && CurrentScreen == ScreenLevelSelect;
                         }});
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
          const SDL_Keycode key = attempt % 2 == 0 ? SDLK_DOWN : SDLK_UP;
          steps.push_back({"a press and a release in rests", [=](int copy, int n) {
                             note(copy);
                             if (n == 0 || n == 4) {
                               if (asker.joinable()) asker.join();
                               asker = KeyInARest(&seen, runtime, key, n == 0, copy);
                             }
                             if (n < 8) return false;
                             if (asker.joinable()) asker.join();
                             return true;
                           }});
        }
        steps.push_back({"the window closed", [=](int copy, int) {
                           note(copy);
                           std::ofstream out(seenPath);
                           out << seen.sentInRests << " " << seen.takenInTheirRest << " "
                               << seen.answered << "\n";
                           for (size_t frame = 1; frame < seen.frames.size(); ++frame) {
                             out << frame << " " << seen.frames[frame].first << " "
                                 << seen.frames[frame].second << "\n";
                           }
                           PushSdlQuit();
                           return true;
                         }});
        return steps;
      },
      dir.Path() + "/child.log");
  ASSERT_TRUE(result.exited) << result.log;
  ASSERT_EQ(result.code, 0) << result.log;

  std::ifstream in(seenPath);
  int sent = 0;
  int taken = 0;
  int answered = 0;
  ASSERT_TRUE(in >> sent >> taken >> answered) << result.log;
  EXPECT_EQ(sent, 2 * kAttempts);
  EXPECT_EQ(answered, sent) << "a second copy went unanswered while the game rested";
  ASSERT_GE(taken, 1) << "no key was ever taken in the rest it was sent in";
  std::vector<std::pair<int, int>> live;
  for (int frame, screen, top; in >> frame >> screen >> top;) {
    if (frame == static_cast<int>(live.size()) + 1) live.push_back({screen, top});
  }
  ASSERT_GT(live.size(), 60u);

  // The recording replayed headless, from the same pack and records.
  const std::string recording = dir.Path() + "/session.txt";
  const std::string trace = dir.Path() + "/replay.trace";
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    std::vector<std::string> words = {"razezade", "--headless", "--root", dir.Path() + "/replay-root",
                                      "--script", recording, "--trace", trace};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    _exit(runner::RunHeadless(static_cast<int>(words.size()), argv.data()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::stringstream text;
  text << std::ifstream(trace).rdbuf();
  const e2e::Trace replay = e2e::ParseTrace(text.str());
  std::stringstream script;
  script << std::ifstream(recording).rdbuf();
  ASSERT_GE(replay.frames.size(), live.size()) << script.str();
  for (size_t i = 0; i < live.size(); ++i) {
    const e2e::TraceFrame& frame = replay.frames[i];
    ASSERT_EQ(std::make_pair(frame.screen, frame.listTop), live[i])
        << "frame " << i + 1 << " (screen, list top) differs in the replay of\n" << script.str();
  }
}

// A tap whose key-down and key-up both come within one rest is taken all the same: the present
// after the rest dispatches the press, and the release waits for the frame after that.
TEST_F(RestTest, ATapWithinOneRestIsTaken) {
  const std::string runtime = dir.Path() + "/runtime";
  const std::string seenPath = dir.Path() + "/seen.txt";
  ChildResult result = RunGameInChild(
      options,
      [&](platform::sdl::SdlDevice&) {
        static std::thread tapper;
        std::vector<ChildStep> steps;
        steps.push_back({"the title", [=](int copy, int) {
                           return copy > 4 && CurrentScreen == ScreenTitle;
                         }});
        steps.push_back({"a tap of B in a rest", [=](int, int n) {
                           if (n == 0) {
                             tapper = std::thread([=] {
                               std::this_thread::sleep_for(std::chrono::milliseconds(6));
                               PushSdlKey(SDLK_b, true);
                               PushSdlKey(SDLK_b, false);
                               // A second copy's question wakes the rest, which takes both keys.
                               platform::sdl::SingleInstance second(runtime);
                               second.FindRunningWindow(MainWindowClassName, MainWindowTitle);
                             });
                           }
                           if (n < 12) return false;
                           tapper.join();
                           std::ofstream(seenPath) << CurrentScreen << "\n";
                           PushSdlQuit();
                           return true;
                         }});
        return steps;
      },
      dir.Path() + "/child.log");
  ASSERT_TRUE(result.exited) << result.log;
  int screen = -1;
  ASSERT_TRUE(std::ifstream(seenPath) >> screen) << result.log;
  EXPECT_EQ(screen, ScreenLevelSelect) << "the tap within one rest was lost";
}

}  // namespace
