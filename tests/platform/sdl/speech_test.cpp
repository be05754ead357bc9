// The desktop speaks through speech-dispatcher, here a small SSIP server of the test's own on a
// Unix socket: what a scripted session says, word for word; each word cutting off the one before;
// speech asked for where there is no server or no library, said once while the game plays on;
// and the settings' "speech" line.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


#include "game/frame_loop.h"
#include "game/play_screen.h"
#include "platform/sdl/speech.h"
#include "tests/platform/sdl/game_child.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/platform/sdl/sdl_env.h"
#include "tests/platform/sdl/sdl_events.h"
#include "tests/platform/sdl/ssip_server.h"
#include "tests/support/pack_root.h"
#include "tests/support/temp_dir.h"

// libspeechd 0.11 leaks a part of its message when it cannot connect (126 bytes, once a failed
// open, on the thread that connects); the game opens speech once. Its frames are found only by
// the slow unwinder (the library keeps no frame pointers).
extern "C" const char* __lsan_default_suppressions() { return "leak:libspeechd.so\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

using platform::sdl::Speech;

// The tests that speak need libspeechd itself; a machine without it skips them, unless ./test
// (RZ_REQUIRE_TOOLS) runs them, which installs it.
#define NEED_LIBSPEECHD()                                                                  \
  do {                                                                                     \
    if (dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL) == nullptr) {                     \
      if (std::getenv("RZ_REQUIRE_TOOLS") != nullptr) FAIL() << "libspeechd2 is missing";   \
      GTEST_SKIP() << "libspeechd.so.2 is missing (Debian's libspeechd2; ./test installs it)"; \
    }                                                                                      \
  } while (0)

// A speech server that went away must not end the game: the desktop ignores SIGPIPE, and so do
// these tests.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

TEST(Speech, EachWordCutsOffTheOneBefore) {
  NEED_LIBSPEECHD();
  ASSERT_TRUE(kNoSigpipe);
  TempDir dir;
  rz_test::SsipServer server(dir.Path() + "/speechd.sock");
  ASSERT_TRUE(server.Ok());
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", server.Address()}});
  Speech speech;
  std::string why;
  ASSERT_TRUE(speech.Open(&why)) << why;
  speech.Say("row 4, column 6, on");
  speech.Say("");  // nothing to say is no word at all
  speech.Say("5 lights left, 3 flips.");
  speech.Flush();
  ASSERT_TRUE(server.WaitForSpoken(2));
  EXPECT_EQ(server.Spoken(), (std::vector<std::string>{"row 4, column 6, on", "5 lights left, 3 flips."}));
  std::vector<std::string> lines = server.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("SET SELF CLIENT_NAME", 0), 0u) << lines[0];
  // Before every SPEAK, this connection's speech is cancelled.
  int speaks = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string command = lines[i];
    for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (command != "SPEAK") continue;
    ++speaks;
    ASSERT_GE(i, 2u);
    EXPECT_EQ(lines[i - 2], "CANCEL SELF");
  }
  EXPECT_EQ(speaks, 2);
  EXPECT_EQ(speech.TakeFault(), "");
}

TEST(Speech, WhereItCannotBeHeardOpenSaysWhy) {
  NEED_LIBSPEECHD();
  TempDir dir;
  const std::string missing = dir.Path() + "/no-server.sock";
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", "unix_socket:" + missing},
                          {"PATH", dir.Path()}});  // and no speech-dispatcher to start
  struct Case {
    const char* what;
    const char* library;
    std::string said;  // a part of why
  };
  const std::vector<Case> cases = {
      {"no server on the socket", "libspeechd.so.2", missing},
      {"no library", "libspeechd-not-here.so.9", "libspeechd-not-here.so.9 cannot be loaded"},
      {"a library that is not libspeechd", "libz.so.1", "libz.so.1 lacks one of spd_open2"},
  };
  for (const Case& c : cases) {
    Speech speech;
    std::string why;
    const bool opened = speech.Open(&why, c.library);
    EXPECT_FALSE(opened) << c.what;
    EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": " << why;
    EXPECT_FALSE(speech.IsOpen());
    speech.Say("nobody hears this");  // and nothing breaks
  }
}

TEST(Speech, AServerThatGoesAwayIsSaidOnce) {
  NEED_LIBSPEECHD();
  ASSERT_TRUE(kNoSigpipe);
  TempDir dir;
  rz_test::SsipServer server(dir.Path() + "/speechd.sock", 1);
  ASSERT_TRUE(server.Ok());
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", server.Address()}});
  Speech speech;
  std::string why;
  ASSERT_TRUE(speech.Open(&why)) << why;
  speech.Say("heard");
  speech.Flush();
  ASSERT_TRUE(server.WaitForSpoken(1));
  usleep(50 * 1000);  // the server closes its side
  speech.Say("not heard");
  speech.Say("nor this");
  speech.Flush();
  EXPECT_NE(speech.TakeFault(), "");
  EXPECT_EQ(speech.TakeFault(), "") << "said once";
  EXPECT_EQ(server.Spoken(), std::vector<std::string>{"heard"});
}

// libspeechd waits for every answer without end; a server that hangs must not keep the game from
// ending (a quit, or SIGTERM, which ends it as a quit does).
TEST(Speech, AServerThatHangsDoesNotHoldUpTheEnd) {
  NEED_LIBSPEECHD();
  ASSERT_TRUE(kNoSigpipe);
  TempDir dir;
  auto server = std::make_unique<rz_test::SsipServer>(dir.Path() + "/speechd.sock");
  ASSERT_TRUE(server->Ok());
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", server->Address()}});
  auto speech = std::make_unique<Speech>();
  std::string why;
  ASSERT_TRUE(speech->Open(&why)) << why;
  speech->Say("heard");
  speech->Flush();
  ASSERT_TRUE(server->WaitForSpoken(1));
  server->StopAnswering();
  speech->Say("never answered");
  speech->Say("still waiting");
  // The speaking thread now waits on the server's answer to its CANCEL.
  bool asked = false;
  for (int i = 0; i < 500 && !asked; ++i) {
    const std::vector<std::string> lines = server->Lines();
    asked = !lines.empty() && lines.back() == "CANCEL SELF";
    if (!asked) usleep(10 * 1000);
  }
  ASSERT_TRUE(asked);
  // Ended on a thread of the test's own, so that a hang shows as a failure, not as a test that
  // never ends (the server then goes away, which lets the end go on).
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
  std::thread ending([&] {
    speech.reset();
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return ended; }))
        << "the end waited on the hung server";
  }
  if (!ended) server.reset();
  ending.join();
}

// Nor one that takes the connection and never answers keep the game from starting: the game
// starts while it connects, and once the connection has had its time that is said, once.
TEST(Speech, AServerThatNeverAnswersDoesNotHoldUpTheStart) {
  NEED_LIBSPEECHD();
  ASSERT_TRUE(kNoSigpipe);
  TempDir dir;
  auto server = std::make_unique<rz_test::SsipServer>(dir.Path() + "/speechd.sock");
  ASSERT_TRUE(server->Ok());
  server->StopAnswering();
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", server->Address()}});
  Speech speech;
  std::string why;
  bool opened = false;
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread opening([&] {
    opened = speech.Open(&why, "libspeechd.so.2", std::chrono::seconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    returned = true;
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return returned; }))
        << "the start waited on the silent server";
  }
  if (!returned) server.reset();
  opening.join();
  EXPECT_TRUE(opened) << "the game starts, the connection still being made: " << why;
  speech.Say("waiting for the connection");
  std::string fault;
  for (int waited = 0; waited < 200 && fault.empty(); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fault = speech.TakeFault();
  }
  EXPECT_NE(fault.find("speech was asked for, but speech-dispatcher did not answer"),
            std::string::npos)
      << fault;
  EXPECT_EQ(speech.TakeFault(), "") << "said once";
  speech.Say("nobody hears this");
  EXPECT_FALSE(server == nullptr || server->Lines().empty()) << "it was asked";
}

TEST(Speech, TheSettingsLine) {
  struct Case {
    std::vector<platform::live::SettingLine> lines;
    bool wanted;
    size_t faults;
  };
  const std::vector<Case> cases = {
      {{}, false, 0},
      {{{"speech", "on", 1}}, true, 0},
      {{{"speech", "on", 1}, {"speech", "off", 2}}, false, 0},
      {{{"speech", "yes", 3}}, false, 1},
      {{{"speech", "on", 1}, {"speech", "loud", 2}}, true, 1},
      {{{"key.start", "W", 1}}, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<platform::live::SettingsFault> faults;
    EXPECT_EQ(platform::sdl::SpeechWanted(c.lines, &faults), c.wanted);
    ASSERT_EQ(faults.size(), c.faults);
    if (!faults.empty()) {
      EXPECT_EQ(faults[0].line, c.lines.back().line);
      EXPECT_NE(faults[0].text.find("on or off"), std::string::npos) << faults[0].text;
    }
  }
}

// A key held across a few frames, as SDL sends the keyboard's events.
ChildStep PressKey(SDL_Keycode key, const char* name) {
  return ChildStep{std::string("press ") + name, [key](int, int n) {
                     if (n == 0 || n == 4) rz_test::PushSdlKey(key, n == 0);
                     return n >= 5;
                   }};
}

ChildStep WaitFor(const char* name, std::function<bool()> condition) {
  return ChildStep{name, [condition](int, int) { return condition(); }, 150};
}

ChildStep Settle() {
  return ChildStep{"let the selector settle", [](int, int n) { return n >= 12; }};
}

// The game in a child on SDL's dummy video driver, muted, on a private session and game root.
class SpokenSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kNoSigpipe);
    ASSERT_TRUE(MakeGameRoot(dir.Path() + "/root")) << "the default pack has not been built";
    UsePrivateSession(dir.Path());
    options.root = dir.Path() + "/root";
    options.mute = true;
  }

  // Runs the session with the child's stderr in a file; returns what the child wrote there.
  std::string Run(const StepMaker& steps) {
    const std::string errPath = dir.Path() + "/stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* err = std::fopen(errPath.c_str(), "w");
    dup2(fileno(err), 2);
    ChildResult result = RunGameInChild(options, steps, dir.Path() + "/child.log");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(err);
    EXPECT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.code, 0) << result.log;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Level 3 from the title, one step right, a flip, the whole board asked for, the flip undone,
  // the selector taken to row 8, column 6 and the level solved there, back to the title.
  StepMaker Session() {
    return [](platform::sdl::SdlDevice&) {
      std::vector<ChildStep> steps = {
          // Copies 1 and 2 are the black and the loading frame.
          ChildStep{"the title shown", [](int copy, int) { return copy >= 4; }},
          PressKey(SDLK_b, "B"),
          WaitFor("level select", [] { return CurrentScreen == ScreenLevelSelect; }),
          PressKey(SDLK_b, "B"),
          WaitFor("play", [] { return CurrentScreen == ScreenPlay; }),
          PressKey(SDLK_RIGHT, "Right"),
          Settle(),
          PressKey(SDLK_SPACE, "Space"),
          WaitFor("the flip", [] { return FlipCount == 1; }),
          PressKey(SDLK_r, "R, which the game leaves alone"),
          PressKey(SDLK_SPACE, "Space"),
          WaitFor("the flip undone", [] { return FlipCount == 2; }),
      };
      for (int i = 0; i < 7; ++i) steps.insert(steps.end(), {PressKey(SDLK_DOWN, "Down"), Settle()});
      for (int i = 0; i < 4; ++i) steps.insert(steps.end(), {PressKey(SDLK_RIGHT, "Right"), Settle()});
      steps.insert(steps.end(), {
          PressKey(SDLK_SPACE, "Space"),
          WaitFor("solved", [] { return PlayState != Playing; }),
          PressKey(SDLK_b, "B"),
          WaitFor("back at the title", [] { return CurrentScreen == ScreenTitle; }),
          {"A to quit", [](int, int) {
             rz_test::PushSdlKey(SDLK_a, true);
             return true;
           }},
      });
      return steps;
    };
  }

  TempDir dir;
  rz_test::ScopedEnv video{rz_test::DummyVideo()};
  platform::sdl::DesktopOptions options;
};

TEST_F(SpokenSession, WhatAScriptedSessionSays) {
  NEED_LIBSPEECHD();
  rz_test::SsipServer server(dir.Path() + "/speechd.sock");
  ASSERT_TRUE(server.Ok());
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", server.Address()}});
  options.speak = true;
  const std::string err = Run(Session());
  EXPECT_EQ(err.find("speech"), std::string::npos) << err;
  // The child has ended: its speech said everything handed over before it closed.
  const std::vector<std::string> spoken = server.Spoken();
  // Level 3 has six lights, in rows 7 and 8, columns 5 to 7; the selector starts at the top left.
  const std::vector<std::string> expected = {
      "RazezAde, a puzzle of lights. B plays, A quits.",
      "Level select. Level 3 of 99: no record yet.",
      "Level 3: 0 flips, 6 lights on. Selector on row 1, column 1, off.",
      "row 1, column 2, off",
      "12 lights left, 1 flip.",
      "Level 3: 1 second, 1 flip, 12 lights on. Selector on row 1, column 2, on. "
      "row 1: on, on, on, off, off, off, off, off; row 2: on, on, on, off, off, off, off, off; "
      "row 3: off, off, off, off, off, off, off, off; row 4: off, off, off, off, off, off, off, off; "
      "row 5: off, off, off, off, off, off, off, off; row 6: off, off, off, off, off, off, off, off; "
      "row 7: off, off, off, off, on, on, on, off; row 8: off, off, off, off, on, on, on, off.",
      "6 lights left, 2 flips.",
      "row 2, column 2, off", "row 3, column 2, off", "row 4, column 2, off", "row 5, column 2, off",
      "row 6, column 2, off", "row 7, column 2, off", "row 8, column 2, off",
      "row 8, column 3, off", "row 8, column 4, off", "row 8, column 5, on", "row 8, column 6, on",
      // The session's steps are counted in frames, so its play time is the same on every run.
      "Level 3 solved in 8 seconds with 3 flips. Best time and fewest flips!",
      "RazezAde, a puzzle of lights. B plays, A quits.",
  };
  EXPECT_EQ(spoken, expected);
}

TEST_F(SpokenSession, AskedForWithoutAServerTheGameSaysSoOnceAndPlays) {
  rz_test::ScopedEnv env({{"SPEECHD_ADDRESS", "unix_socket:" + dir.Path() + "/none.sock"},
                          {"PATH", dir.Path()}});
  std::filesystem::create_directories(dir.Path() + "/config/razezade");
  std::ofstream(dir.Path() + "/config/razezade/settings.txt") << "speech=on\n";
  const std::string err = Run(Session());
  // Whichever is missing here, the library or the server, is named.
  const std::string said = "razezade: speech was asked for, but ";
  const size_t at = err.find(said);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find("; playing without speech. Install speech-dispatcher", at), std::string::npos)
      << err;
  EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "said once: " << err;
}

}  // namespace
