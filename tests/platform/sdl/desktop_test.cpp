// The desktop device when it breaks down under the game: no window, or no single-instance lock and
// socket. The game ends on its own terms (its entry returns 0 whatever happens), but the host
// program must say what went wrong and exit non-zero; a second copy that found the first and
// raised it has done its job and exits 0. SDL's dummy video driver throughout: no display needed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/platform/sdl/game_child.h"
#include "tests/platform/sdl/game_process.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/support/pack_root.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

class DesktopFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path() + "/root";
    ASSERT_TRUE(MakeGameRoot(root_)) << "the default pack has not been built";
    UsePrivateSession(dir_.Path());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

  TempDir dir_;
  std::string root_;
};

TEST_F(DesktopFailure, AWindowThatCannotBeOpenedEndsTheGameAtOnce) {
  platform::sdl::DesktopOptions options;
  options.root = root_;
  options.mute = true;
  // The device starts; then the video goes away under it, so that SDL's own attempt to bring it
  // back for the window fails as a lost display would.
  auto loseTheDisplay = [](platform::sdl::SdlDevice&) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    return std::vector<ChildStep>{};
  };
  ChildResult result = RunGameInChild(options, loseTheDisplay, dir_.Path() + "/child.log");
  ASSERT_TRUE(result.exited) << "the game went on without a window\n" << result.log;
  EXPECT_EQ(result.code, 4) << result.log;
  EXPECT_NE(result.log.find("WinMain returned 0"), std::string::npos) << result.log;
  EXPECT_NE(result.log.find("device failed: cannot open a window"), std::string::npos) << result.log;
}

TEST_F(DesktopFailure, NoSingleInstanceSocketIsAnErrorOfTheHost) {
  // A runtime directory so deep that no socket path in it fits.
  std::string deep = dir_.Path() + "/" + std::string(120, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  GameProcess game({"--root", root_, "--mute"}, dir_.Path(), "game");
  int code = -1;
  ASSERT_TRUE(game.Wait(20000, &code)) << "the game ran on: " << game.Output();
  EXPECT_EQ(code, 1) << game.Output();
  EXPECT_NE(game.Err().find("razezade: cannot check for another running copy: the socket path " +
                            deep + "/razezade-RazezAde.sock is too long"),
            std::string::npos)
      << game.Output();
  EXPECT_FALSE(Exists(deep + "/razezade-RazezAde.lock")) << "the lock was left behind";
}

// Both copies play sound through ALSA on a device that is not there: ALSA's own complaints never
// reach the terminal, and the second copy, which finds the first before it opens any audio, says
// only that it raised the first.
TEST_F(DesktopFailure, ASecondCopyThatRaisedTheFirstExitsWith0) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "razezade-no-such-device", 1);
  std::string socketPath = dir_.Path() + "/runtime/razezade-RazezAde.sock";
  GameProcess first({"--root", root_}, dir_.Path(), "first");
  int code = -1;
  for (int waited = 0; waited < 20000 && !Exists(socketPath) && !first.Ended(&code); waited += 20) {
    usleep(20000);
  }
  ASSERT_TRUE(Exists(socketPath)) << "the first copy never listened: " << first.Output();

  GameProcess second({"--root", root_}, dir_.Path(), "second");
  ASSERT_TRUE(second.Wait(20000, &code)) << "the second copy did not end: " << second.Output();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("AUDIODEV");
  EXPECT_EQ(code, 0) << second.Output();
  EXPECT_EQ(second.Err(), "razezade: RazezAde is already running; brought it to the front\n");
  EXPECT_FALSE(first.Ended(&code)) << "the first copy ended: " << first.Output();

  kill(first.Pid(), SIGTERM);  // SDL turns it into a quit, as closing the window would
  ASSERT_TRUE(first.Wait(10000, &code)) << first.Output();
  EXPECT_EQ(code, 0) << first.Output();
  EXPECT_FALSE(Exists(socketPath));
  EXPECT_NE(first.Err().find("playing without sound"), std::string::npos) << first.Err();
  EXPECT_EQ(first.Err().find("ALSA lib"), std::string::npos) << first.Err();
}

TEST_F(DesktopFailure, AMissingPackIsSaidAndTheGameRunsWithoutIt) {
  const std::string empty = dir_.Path() + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((empty + "/Graph").c_str(), 0700), 0);
  std::string socketPath = dir_.Path() + "/runtime/razezade-RazezAde.sock";
  GameProcess game({"--root", empty, "--mute"}, dir_.Path(), "game");
  int code = -1;
  for (int waited = 0; waited < 20000 && !Exists(socketPath) && !game.Ended(&code); waited += 20) {
    usleep(20000);
  }
  ASSERT_TRUE(Exists(socketPath)) << "the game never started: " << game.Output();
  kill(game.Pid(), SIGTERM);
  ASSERT_TRUE(game.Wait(10000, &code)) << game.Output();
  EXPECT_EQ(code, 0) << game.Output();
  EXPECT_NE(game.Err().find("razezade: no resource pack: vornsel.idx and vornsel.dat are missing in " +
                            empty + "/Graph/ (DIR/Graph/ of --root DIR)"),
            std::string::npos)
      << game.Output();
}

}  // namespace

namespace {

// The game installed where its own paths cannot name the folder (longer than they hold, or no
// UTF-8) still finds its pack: the desktop never names that folder to it.
TEST_F(DesktopFailure, AFolderTheGamesPathsCannotHoldStillPlaysWithItsPack) {
  const std::pair<const char*, std::string> cases[] = {
      {"a short folder", "/short"},
      {"a 300-character folder", "/" + std::string(150, 'd') + "/" + std::string(150, 'e')},
      {"a folder name that is no UTF-8", "/caf\xe9"},
  };
  for (const auto& [name, folder] : cases) {
    SCOPED_TRACE(name);
    const std::string installed = dir_.Path() + folder;
    ASSERT_TRUE(MakeGameRoot(installed));
    platform::sdl::DesktopOptions options;
    options.mute = true;
    options.executable = installed + "/razezade";
    auto titleShown = [](platform::sdl::SdlDevice& device) {
      return std::vector<ChildStep>{
          {"the title screen is drawn",
           [&device](int copy, int) {
             const uint16_t* frame = device.Window().LastShown();
             return copy > 5 && std::any_of(frame, frame + 176 * 220, [](uint16_t p) { return p != 0; });
           },
           100},
          {"closed", [](int, int) {
             platform::RequestClose();
             return true;
           }}};
    };
    ChildResult result = RunGameInChild(options, titleShown, dir_.Path() + "/child.log");
    ASSERT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.code, 0) << result.log;
  }
}

}  // namespace

namespace {

// Without an absolute HOME or XDG_DATA_HOME the records are kept nowhere on disk: an installed
// game never creates them beside its pack, even where the prefix could be written.
TEST_F(DesktopFailure, WithoutAHomeTheInstalledPrefixIsLeftUntouched) {
  const std::string prefix = dir_.Path() + "/prefix";
  ASSERT_TRUE(MakeGameRoot(prefix + "/share/razezade"));  // the pack in share/razezade/Graph
  std::filesystem::create_directories(prefix + "/bin");
  platform::sdl::DesktopOptions options;
  options.mute = true;
  options.executable = prefix + "/bin/razezade";
  unsetenv("XDG_DATA_HOME");
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  unsetenv("HOME");
  auto toTheTitle = [](platform::sdl::SdlDevice& device) {
    return std::vector<ChildStep>{{"the title screen is drawn", [&device](int copy, int) {
                                     const uint16_t* frame = device.Window().LastShown();
                                     if (copy < 5 || std::all_of(frame, frame + 176 * 220,
                                                                 [](uint16_t p) { return p == 0; })) {
                                       return false;
                                     }
                                     platform::RequestClose();
                                     return true;
                                   }}};
  };
  ChildResult result = RunGameInChild(options, toTheTitle, dir_.Path() + "/child.log");
  setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(result.exited) << result.log;
  EXPECT_EQ(result.code, 0) << result.log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    EXPECT_EQ(entry.path().filename().string().rfind("KQhighscore", 0), std::string::npos)
        << entry.path() << " was written under the prefix";
  }
}

}  // namespace
