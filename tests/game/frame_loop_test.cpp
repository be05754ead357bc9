// The frame loop on the virtual clock: order, pacing, dispatch by screen, play time, the quit
// request and a window destroyed while the loop runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "game/play_screen.h"
#include "shell/display.h"
#include "shell/entry.h"
#include "shell/keys.h"
#include "tests/game/loop_seams.h"
#include "tests/shell/main_window.h"

namespace foundation {
namespace {

using loop::Calls;
using loop::Events;

// What each present showed, and the play time counted by then.
struct Presented {
  int copy;
  uint16_t topLeft;
  int32_t playFrames;
};

class LoopTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    loop::ResetSeams();
    loop::Device = device.get();
    CurrentScreen = ScreenTitle;
    QuitRequested = 0;
    PlayFrameCount = 0;
    FrameStartTick = 0;
    FrameClockStarted = 0;
    presented.clear();
    device->onCopyEnded = [this](int copy) {
      Events.push_back("copy " + std::to_string(copy));
      presented.push_back({copy, device->DisplayPixel(0, 0), PlayFrameCount});
    };
  }
  void TearDown() override {
    loop::ResetSeams();
    HeadlessTest::TearDown();
  }
  void StartWindow() { ASSERT_NE(CreateTestWindow(), nullptr); }
  // Runs the game; the handlers end it by setting QuitRequested in frame `lastFrame`.
  void RunFrames(int lastFrame, std::function<void(int, Screen)> each = nullptr) {
    loop::OnFrame = [lastFrame, each](int frame, Screen screen) {
      if (each) each(frame, screen);
      if (frame == lastFrame) QuitRequested = 1;
    };
    RunGame();
  }
  std::vector<Screen> Ran() const {
    std::vector<Screen> screens;
    for (const loop::HandlerCall& call : Calls) screens.push_back(call.screen);
    return screens;
  }

  std::vector<Presented> presented;
};

TEST_F(LoopTest, LoadsClearsRunsFramesAndReleasesInOrder) {
  StartWindow();
  RunFrames(3);

  EXPECT_EQ(Events, (std::vector<std::string>{"resolve", "load", "copy 1", "screen 0", "copy 2",
                                              "screen 0", "copy 3", "screen 0", "copy 4",
                                              "release"}));
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_TRUE(Calls[0].blackAtStart) << "the loading picture is cleared before the first frame";
  EXPECT_EQ(device->SleepCalls(), 0) << "the wait polls; it never sleeps";
}

TEST_F(LoopTest, TheQuittingFrameIsPresentedAndTheNextFrameStartEndsTheLoop) {
  StartWindow();
  RunFrames(2);

  ASSERT_EQ(Calls.size(), 2u);
  ASSERT_EQ(presented.size(), 3u) << "loading and two frames; nothing after the quit";
  EXPECT_EQ(presented.back().topLeft, 0x1000 + ScreenTitle) << "the quitting frame as drawn";
  EXPECT_EQ(Events.back(), "release");
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_GT(static_cast<uint32_t>(FrameStartTick - Calls[1].frameStart), FramePeriodMilliseconds)
      << "the loop ends at a paced frame start";
  EXPECT_TRUE(platform::IsLiveWindow(window)) << "the window is entry's to destroy";
}

struct PacingCase {
  const char* name;
  DWORD startTick;
  DWORD handlerMilliseconds;
  int frames;
};

TEST_F(LoopTest, FramesStartMoreThanThirtyMillisecondsApart) {
  const PacingCase cases[] = {
      {"a 5 ms handler", 1000, 5, 6},
      {"a 50 ms handler", 1000, 50, 6},
      {"a 29 ms handler", 1000, 29, 6},
      {"no work at all", 1000, 0, 6},
      {"a 5 ms handler across the wrap", 0xFFFFFFFFu - 100, 5, 8},
      {"a 50 ms handler across the wrap", 0xFFFFFFFFu - 100, 50, 6},
      {"a 5 ms handler from 2^31", 0x80000000u - 40, 5, 6},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    device->SetTickCount(c.startTick);
    StartWindow();
    RunFrames(c.frames, [&](int, Screen) { device->AdvanceClock(c.handlerMilliseconds); });

    ASSERT_EQ(Calls.size(), static_cast<size_t>(c.frames));
    bool wrapped = false;
    for (size_t k = 1; k < Calls.size(); ++k) {
      SCOPED_TRACE("frame " + std::to_string(k + 1));
      uint32_t period = Calls[k].frameStart - Calls[k - 1].frameStart;
      uint32_t idle = Calls[k].frameStart - Calls[k - 1].tickAtEnd;  // from the work's end
      wrapped = wrapped || Calls[k].frameStart < Calls[k - 1].frameStart;
      EXPECT_GT(period, FramePeriodMilliseconds);
      if (c.handlerMilliseconds < FramePeriodMilliseconds - 5) {
        // The virtual clock moves 1 ms a reading, so the wait is exact: its last reading is the
        // first past 30 ms (31 ms on), and the frame start is the reading after it.
        EXPECT_EQ(period, FramePeriodMilliseconds + 2);
      } else if (c.handlerMilliseconds > FramePeriodMilliseconds) {
        EXPECT_EQ(idle, 1u) << "a slow frame is followed at once: the wait's one reading, then the start's";
      }
    }
    EXPECT_EQ(wrapped, c.startTick > 0xF0000000u) << "the case crosses the wrap if it says so";
    EXPECT_EQ(device->SleepCalls(), 0);
  }
}

TEST_F(LoopTest, TheFirstFrameIsNeverHeldBack) {
  const DWORD uptimes[] = {0,           10,          30,          31,         0x7FFFFFFFu,
                           0x80000000u, 0x80000005u, 0xC0000000u, 0xFFFFFFE0u, 0xFFFFFFFFu};
  for (DWORD uptime : uptimes) {
    SCOPED_TRACE(uptime);
    Restart();
    device->SetTickCount(uptime);
    StartWindow();
    RunFrames(2);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].frameStart, loop::TickAfterLoading)
        << "the first reading after loading starts the first frame";
    EXPECT_EQ(static_cast<uint32_t>(Calls[1].frameStart - Calls[0].frameStart),
              FramePeriodMilliseconds + 2)
        << "the second frame is paced as every later one";
  }
}

TEST_F(LoopTest, RunsTheCurrentScreensHandlerAndSwitchesAtTheNextFrame) {
  const std::vector<Screen> next = {ScreenLevelSelect, ScreenPlay, ScreenHelp, ScreenPlay,
                                    ScreenTitle,       ScreenPlay, ScreenPlay, ScreenHelp};
  StartWindow();
  RunFrames(static_cast<int>(next.size()) + 1, [&](int frame, Screen) {
    if (frame <= static_cast<int>(next.size())) CurrentScreen = next[frame - 1];
  });

  std::vector<Screen> expected = {ScreenTitle};
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(Ran(), expected);
  ASSERT_EQ(presented.size(), expected.size() + 1);
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(presented[k + 1].topLeft, 0x1000 + expected[k])
        << "frame " << k + 1 << " is presented as its own screen drew it";
  }
}

struct PlayStep {
  Screen ran;
  PlayStateValue stateAfter;  // what the handler leaves in PlayState
  Screen next;
  int32_t counted;            // PlayFrameCount once the frame is presented
  bool startsLevel = false;   // the handler starts a level: the count goes back to 0
};

TEST_F(LoopTest, CountsOnlyPlayFramesThatEndInPlay) {
  const std::vector<PlayStep> steps = {
      {ScreenTitle, Playing, ScreenLevelSelect, 0},
      {ScreenLevelSelect, Playing, ScreenPlay, 0, true},
      {ScreenPlay, Playing, ScreenPlay, 1},
      {ScreenPlay, Playing, ScreenHelp, 2},  // leaving for help while playing still counts
      {ScreenHelp, Playing, ScreenHelp, 2},
      {ScreenHelp, Playing, ScreenPlay, 2},
      {ScreenPlay, Playing, ScreenPlay, 3},  // the clock resumes where it stopped
      {ScreenPlay, SolvedTimeAndFlips, ScreenPlay, 3},  // the solving frame does not count
      {ScreenPlay, SolvedTimeAndFlips, ScreenTitle, 3},
      {ScreenTitle, SolvedTimeAndFlips, ScreenLevelSelect, 3},
      {ScreenLevelSelect, Playing, ScreenPlay, 0, true},
      {ScreenPlay, Playing, ScreenPlay, 1},
      {ScreenPlay, GameOver, ScreenPlay, 1},
      {ScreenPlay, GameOver, ScreenPlay, 1},
  };
  StartWindow();
  RunFrames(static_cast<int>(steps.size()), [&](int frame, Screen) {
    const PlayStep& step = steps[frame - 1];
    if (step.startsLevel) PlayFrameCount = 0;
    PlayState = step.stateAfter;
    CurrentScreen = step.next;
  });

  ASSERT_EQ(presented.size(), steps.size() + 1);
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    EXPECT_EQ(Calls[k].screen, steps[k].ran);
    EXPECT_EQ(presented[k + 1].playFrames, steps[k].counted);
  }
}

struct DestroyCase {
  const char* name;
  int copy;             // the present whose dispatch destroys the window
  bool byCommand;       // WM_COMMAND 1 rather than the platform closing the window
  size_t framesRun;
};

TEST_F(LoopTest, AWindowDestroyedInAPresentEndsTheLoopAtTheNextFrameStart) {
  const DestroyCase cases[] = {
      {"closed during the loading present", 1, false, 0},
      {"closed after frame 2", 3, false, 2},
      {"command 1 after frame 2", 3, true, 2},
      {"command 1 after frame 1", 2, true, 1},
  };
  for (const DestroyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    StartWindow();
    if (c.byCommand) {
      device->ScheduleMessage(c.copy, WM_COMMAND, 1, 0);
    } else {
      device->ScheduleClose(c.copy);
    }
    // A key message behind the close is dropped with the window; nothing runs on it.
    device->ScheduleMessage(c.copy, WM_KEYDOWN, platform::kVkA, 0);
    RunFrames(50);

    EXPECT_EQ(Calls.size(), c.framesRun) << "no handler draws into the released back buffer";
    EXPECT_EQ(device->DisplayCopies(), c.copy) << "nothing is copied after the destruction";
    EXPECT_EQ(Events.back(), "release");
    EXPECT_EQ(MainWindowDestroyed, 1);
    EXPECT_EQ(QuitRequested, 0) << "a destroyed window is no quit from the title";
    EXPECT_EQ(BackBuffer, nullptr);
    EXPECT_EQ(DisplayIsOpen, 0);
    EXPECT_FALSE(platform::IsLiveWindow(window));
    EXPECT_TRUE(device->GuardsIntact());
  }
}

// Key messages reach the latches in a present; what a handler leaves untaken stays for the next
// screen that asks.
TEST_F(LoopTest, KeysSeenByTheNextFrameAndAReleaseKeptAcrossScreens) {
  StartWindow();
  device->ScheduleMessage(1, WM_KEYDOWN, platform::kVkDown, 0);  // during the loading present
  std::vector<int> held, released, pressedA;
  RunFrames(6, [&](int frame, Screen) {
    held.push_back(IsHeld(KeyDown));
    if (CurrentScreen == ScreenLevelSelect) released.push_back(TakeRelease(KeyDown));
    pressedA.push_back(TakePress(KeyA));
    switch (frame) {
      case 1:
        CurrentScreen = ScreenPlay;
        device->ScheduleMessage(3, WM_KEYUP, platform::kVkDown, 0);  // after frame 2
        // A tap inside one present is lost; one spread over two is seen.
        device->ScheduleMessage(3, WM_KEYDOWN, platform::kVkA, 0);
        device->ScheduleMessage(3, WM_KEYUP, platform::kVkA, 0);
        device->ScheduleMessage(4, WM_KEYDOWN, platform::kVkA, 0);
        device->ScheduleMessage(5, WM_KEYUP, platform::kVkA, 0);
        break;
      case 3:
        CurrentScreen = ScreenLevelSelect;  // the play screen never took the release
        break;
    }
  });

  EXPECT_EQ(Ran(), (std::vector<Screen>{ScreenTitle, ScreenPlay, ScreenPlay, ScreenLevelSelect,
                                        ScreenLevelSelect, ScreenLevelSelect}));
  EXPECT_EQ(held, (std::vector<int>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(released, (std::vector<int>{1, 0, 0})) << "taken on the level select's first frame";
  EXPECT_EQ(pressedA, (std::vector<int>{0, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace foundation
