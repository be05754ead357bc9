// The real game in a real window under X: keys sent with xdotool, pictures read back from the
// window and compared with the headless device's frames, single instance across processes, the
// close button, and a recorded session replayed headless. Needs a display; skipped without one.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_interface.h"
#include "shell/entry.h"
#include "tests/e2e/trace_reader.h"
#include "tests/platform/sdl/game_process.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/platform/sdl/sdl_env.h"
#include "tests/platform/sdl/window_frames.h"
#include "tests/platform/sdl/x_session.h"
#include "tests/support/pack_root.h"

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// ---- the trace, read by the end-to-end tests' strict reader ------------------------------------

using e2e::Trace;
using e2e::TraceFrame;

Trace ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return e2e::ParseTrace(text.str());
}

// The frame's CRC as the trace writes it, from a picture of it (any whole scale): the widened
// channels give back the 5-6-5 pixel exactly.
std::string CrcOf(const Picture& picture) {
  int scale = picture.width / kWidth;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* rgb = &picture.rgb[(static_cast<size_t>(y * scale) * picture.width + x * scale) * 3];
      uint16_t pixel = static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
      bytes.push_back(static_cast<uint8_t>(pixel));
      bytes.push_back(static_cast<uint8_t>(pixel >> 8));
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = x_.WhyWindowTestsCannotRun();
    if (!why.empty()) {
      ASSERT_FALSE(XSession::ToolsRequired()) << why;
      GTEST_SKIP() << why;
    }
    root_ = dir_.Path() + "/root";
    ASSERT_TRUE(MakeGameRoot(root_)) << "the default pack has not been built";
    UsePrivateSession(dir_.Path());
    runtime_ = dir_.Path() + "/runtime";
    lock_ = runtime_ + "/razezade-RazezAde.lock";
    socket_ = runtime_ + "/razezade-RazezAde.sock";
  }

  // A fresh copy of the pack, for a run that must start from the same records file.
  std::string FreshRoot(const std::string& name) {
    std::string root = dir_.Path() + "/" + name;
    EXPECT_TRUE(MakeGameRoot(root));
    return root;
  }

  // Holds a key across several frames, as a player does: down, a pause, up.
  void Press(Window window, const std::string& key, int holdMs = 150) {
    x_.Focus(window);
    ASSERT_EQ(std::system(("xdotool keydown " + key).c_str()), 0);
    usleep(static_cast<useconds_t>(holdMs) * 1000);
    ASSERT_EQ(std::system(("xdotool keyup " + key).c_str()), 0);
  }

  // Polls the window until it shows one of the frames; the index of that frame, or -1.
  int WaitForAny(Window window, const std::vector<Picture>& frames, const std::string& what,
                 int timeoutMs = 8000) {
    int best = kWidth * kHeight;
    for (int waited = 0; waited <= timeoutMs; waited += 40) {
      Capture capture;
      if (x_.Grab(window, &capture)) {
        for (size_t i = 0; i < frames.size(); ++i) {
          int wrong = Mismatches(capture, frames[i]);
          if (wrong == 0) return static_cast<int>(i);
          best = std::min(best, wrong);
        }
      }
      usleep(40000);
    }
    ADD_FAILURE() << "the window never showed " << what << " (closest: " << best << " pixels differ)";
    return -1;
  }

  bool WaitForChange(Window window, Capture* last, int timeoutMs = 5000) {
    for (int waited = 0; waited <= timeoutMs; waited += 40) {
      Capture capture;
      if (x_.Grab(window, &capture) && capture.rgb != last->rgb) {
        *last = capture;
        return true;
      }
      usleep(40000);
    }
    return false;
  }

  // Frames of a headless run of the script, as PNGs, for the frame numbers that `pick` chooses
  // from the run's trace.
  std::map<int, Picture> HeadlessFrames(const std::string& script, int frames,
                                        const std::function<std::vector<int>(const Trace&)>& pick) {
    std::string scriptPath = dir_.Path() + "/reference.txt";
    std::ofstream(scriptPath) << script;
    std::string tracePath = dir_.Path() + "/reference.json";
    std::string output;
    std::vector<std::string> args = {"--headless", "--root", FreshRoot("reference-root"), "--script",
                                     scriptPath, "--frames", std::to_string(frames), "--trace", tracePath};
    EXPECT_EQ(RunToEnd(args, dir_.Path(), "reference", &output), 0) << output;
    std::vector<int> wanted = pick(ReadTrace(tracePath));
    args = {"--headless", "--root", FreshRoot("reference-root2"), "--script", scriptPath, "--frames",
            std::to_string(frames)};
    for (int frame : wanted) {
      args.push_back("--screenshot");
      args.push_back(std::to_string(frame) + ":" + dir_.Path() + "/ref-" + std::to_string(frame) + ".png");
    }
    EXPECT_EQ(RunToEnd(args, dir_.Path(), "reference", &output), 0) << output;
    std::map<int, Picture> pictures;
    for (int frame : wanted) {
      EXPECT_TRUE(ReadPng(dir_.Path() + "/ref-" + std::to_string(frame) + ".png", &pictures[frame])) << frame;
    }
    return pictures;
  }

  TempDir dir_;
  XSession x_;
  std::string root_;
  std::string runtime_;
  std::string lock_;
  std::string socket_;
};

TEST_F(WindowTest, KeysTakeTheGameFromTheTitleToALevelAndBack) {
  // Headless: title, B to the level select screen, B into level play for a while, then A to help.
  const char* script = "2 down b\n4 up b\n10 down b\n12 up b\n600 down a\n602 up a\n";
  int titleFrame = 0;
  int selectFrame = 0;
  int helpFrame = 0;
  std::vector<int> playFrames;
  std::map<int, Picture> frames = HeadlessFrames(script, 620, [&](const Trace& trace) {
    std::vector<int> wanted;
    int lastSecond = -1;
    for (const TraceFrame& f : trace.frames) {
      if (f.ran == 0 && f.screen == 0 && titleFrame == 0) titleFrame = f.frame;
      if (f.ran == 1 && f.screen == 1 && selectFrame == 0) selectFrame = f.frame;
      if (f.ran == 3 && f.screen == 3 && helpFrame == 0) helpFrame = f.frame;
      if (f.ran == 2 && f.screen == 2 && f.seconds != lastSecond) {
        playFrames.push_back(f.frame);  // the play screen changes only with the shown seconds
        lastSecond = f.seconds;
      }
    }
    wanted = {titleFrame, selectFrame, helpFrame};
    wanted.insert(wanted.end(), playFrames.begin(), playFrames.end());
    return wanted;
  });
  ASSERT_GT(titleFrame, 0);
  ASSERT_GT(selectFrame, 0);
  ASSERT_GT(helpFrame, 0);
  ASSERT_GE(playFrames.size(), 15u);
  std::vector<Picture> play;
  for (int frame : playFrames) play.push_back(frames[frame]);

  std::string audio = dir_.Path() + "/audio.raw";
  std::optional<rz_test::ScopedEnv> driver(std::in_place, rz_test::DiskAudio(audio));
  GameProcess game({"--root", root_}, dir_.Path(), "game");
  driver.reset();
  Window window = x_.WaitForWindowOf(game.Pid(), 15000);
  ASSERT_NE(window, 0u) << game.Output();
  EXPECT_EQ(x_.Title(window), platform::ToUtf8(MainWindowTitle));

  ASSERT_GE(WaitForAny(window, {frames[titleFrame]}, "the title screen"), 0);
  EXPECT_TRUE(Exists(lock_));
  EXPECT_TRUE(Exists(socket_));
  Press(window, "b");
  ASSERT_GE(WaitForAny(window, {frames[selectFrame]}, "the level select screen"), 0);
  Press(window, "b");
  ASSERT_GE(WaitForAny(window, play, "level 1 being played"), 0);
  Press(window, "a");
  ASSERT_GE(WaitForAny(window, {frames[helpFrame]}, "the help screen"), 0);
  Press(window, "a");
  ASSERT_GE(WaitForAny(window, play, "the level again"), 0);
  Press(window, "b");
  ASSERT_GE(WaitForAny(window, {frames[titleFrame]}, "the title screen again"), 0);
  Press(window, "Escape");
  int code = -1;
  ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
  EXPECT_EQ(code, 0) << game.Output();
  EXPECT_FALSE(Exists(lock_)) << "the lock file was left behind";
  EXPECT_FALSE(Exists(socket_)) << "the socket file was left behind";
  EXPECT_NE(ReadFile(dir_.Path() + "/config/razezade/settings.txt")
                .find("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode=0"),
            std::string::npos)
      << "the key-press sound setting was not kept";
  std::string sound = ReadFile(audio);
  EXPECT_NE(sound.find_first_not_of('\0'), std::string::npos) << "no clip reached the sound device";
}

// The picture in the middle of a capture, at the largest whole scale that fits it, with black
// around it: what full screen shows.
int CenteredMismatches(const Capture& capture, const Picture& frame) {
  const int scale = std::min(capture.width / kWidth, capture.height / kHeight);
  if (scale < 1) return kWidth * kHeight;
  const int left = (capture.width - kWidth * scale) / 2;
  const int top = (capture.height - kHeight * scale) / 2;
  Capture middle;
  middle.width = kWidth * scale;
  middle.height = kHeight * scale;
  for (int y = 0; y < middle.height; ++y) {
    const uint8_t* row = &capture.rgb[(static_cast<size_t>(top + y) * capture.width + left) * 3];
    middle.rgb.insert(middle.rgb.end(), row, row + middle.width * 3);
  }
  int wrong = Mismatches(middle, frame);
  for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {capture.width - 1, capture.height - 1}}) {
    const uint8_t* at = &capture.rgb[(static_cast<size_t>(y) * capture.width + x) * 3];
    if ((left > 0 || top > 0) && (at[0] | at[1] | at[2]) != 0) ++wrong;  // the border is black
  }
  return wrong;
}

TEST_F(WindowTest, FullScreenCoversTheScreenEvenWithoutAWindowManagerAndF11AlwaysReturns) {
  int titleFrame = 0;
  std::map<int, Picture> frames = HeadlessFrames("", 20, [&](const Trace& trace) {
    for (const TraceFrame& f : trace.frames) {
      if (f.ran == 0 && titleFrame == 0) titleFrame = f.frame;
    }
    return std::vector<int>{titleFrame};
  });
  ASSERT_GT(titleFrame, 0);
  const int screenWidth = DisplayWidth(x_.Raw(), DefaultScreen(x_.Raw()));
  const int screenHeight = DisplayHeight(x_.Raw(), DefaultScreen(x_.Raw()));
  GameProcess game({"--root", root_, "--mute", "--fullscreen"}, dir_.Path(), "game");
  Window window = x_.WaitForWindowOf(game.Pid(), 15000);
  ASSERT_NE(window, 0u) << game.Output();
  // Full screen: the window is the screen's size and shows the whole picture in its middle; in a
  // window: smaller than the screen, the picture filling it.
  auto shows = [&](bool full) {
    for (int waited = 0; waited <= 8000; waited += 40) {
      Capture capture;
      if (x_.Grab(window, &capture)) {
        const bool covers = capture.width == screenWidth && capture.height == screenHeight;
        if (full && covers && CenteredMismatches(capture, frames[titleFrame]) == 0) return true;
        if (!full && !covers && Mismatches(capture, frames[titleFrame]) == 0) return true;
      }
      usleep(40000);
    }
    return false;
  };
  EXPECT_TRUE(shows(true)) << "--fullscreen does not show the whole picture over the whole screen";
  for (int round = 0; round < 2; ++round) {
    Press(window, "F11");
    EXPECT_TRUE(shows(false)) << "F11 did not bring the window back, round " << round;
    Press(window, "F11");
    EXPECT_TRUE(shows(true)) << "F11 did not go full screen again, round " << round;
  }
  Press(window, "Escape");
  int code = -1;
  ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
  EXPECT_EQ(code, 0) << game.Output();
}

TEST_F(WindowTest, ADamagedPackIsNamedInAMessageBoxAndThenTheGameRuns) {
  std::string root = FreshRoot("damaged-root");
  std::filesystem::resize_file(root + "/Graph/vornsel.dat", 100000);
  GameProcess game({"--root", root, "--mute"}, dir_.Path(), "game");
  Window box = x_.WaitForWindowTitled("RazezAde: the pack cannot be played", 15000);
  ASSERT_NE(box, 0u) << "no message box named the damaged pack\n" << game.Output();
  Capture boxPicture;
  ASSERT_TRUE(x_.Grab(box, &boxPicture));
  EXPECT_LT(boxPicture.width, 1024) << "the message box is wider than the screen";
  EXPECT_NE(game.Err().find("vornsel.dat"), std::string::npos) << game.Err();
  EXPECT_NE(game.Err().find("razezade-pack verify " + root + "/Graph"), std::string::npos) << game.Err();
  EXPECT_EQ(x_.WindowOf(game.Pid()), 0u) << "the game started before the player had read the message";
  Press(box, "Return");
  Window window = x_.WaitForWindowOf(game.Pid(), 15000);
  ASSERT_NE(window, 0u) << "the game did not start after the message\n" << game.Output();
  EXPECT_NE(x_.Title(window).find("the pack is damaged"), std::string::npos) << x_.Title(window);
  Press(window, "Escape");
  int code = -1;
  ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
  EXPECT_EQ(code, 0) << game.Output();
}

// The processes whose parent is `pid`: a message box's own among them while one is up.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// Gone, or only a zombie that nothing will run again.
bool ProcessGone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// SIGTERM or SIGINT while the start's message box is up ends the game as a quit does: exit 0,
// the box gone with it, the records as they were; a game killed outright takes its box along too.
TEST_F(WindowTest, ASignalEndsTheGameWhileItsMessageBoxIsUp) {
  const struct {
    int signal;
    int code;  // -1: ended by the signal
  } cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGKILL, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    std::string root = FreshRoot(std::string("signalled-") + std::to_string(c.signal));
    std::filesystem::resize_file(root + "/Graph/vornsel.dat", 100000);
    const std::string records(800, '\x07');
    std::ofstream(root + "/Graph/KQhighscore.dat", std::ios::binary) << records;
    GameProcess game({"--root", root, "--mute"}, dir_.Path(), "game");
    Window box = x_.WaitForWindowTitled("RazezAde: the pack cannot be played", 15000);
    ASSERT_NE(box, 0u) << "no message box\n" << game.Output();
    const std::vector<pid_t> boxes = ChildrenOf(game.Pid());
    ASSERT_FALSE(boxes.empty()) << "the box has no process of its own";
    ASSERT_EQ(kill(game.Pid(), c.signal), 0);
    int code = 99;
    ASSERT_TRUE(game.Wait(10000, &code)) << "the game ran on after the signal\n" << game.Output();
    EXPECT_EQ(code, c.code) << game.Output();
    for (int waited = 0; waited < 5000 && !ProcessGone(boxes[0]); waited += 20) usleep(20000);
    EXPECT_TRUE(ProcessGone(boxes[0])) << "the box outlived the game";
    if (!ProcessGone(boxes[0])) kill(boxes[0], SIGKILL);
    std::ifstream in(root + "/Graph/KQhighscore.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), records);
  }
}

// The desktop hands the game an index of up to 1 MiB and withholds a larger one, as the headless
// runner does: F12's screenshot of what the game drew shows the pack's pictures at the limit and
// the picture of a run without a pack one byte past it.
TEST_F(WindowTest, AnIndexOfTheLimitIsPlayedAndOneByteMoreIsWithheld) {
  std::string output;
  const std::string noPack = dir_.Path() + "/no-pack";
  std::filesystem::create_directories(noPack + "/Graph");
  ASSERT_EQ(RunToEnd({"--headless", "--root", noPack, "--frames", "1", "--screenshot",
                      "1:" + dir_.Path() + "/no-pack.png"},
                     dir_.Path(), "no-pack", &output),
            0)
      << output;
  Picture withoutPack;
  ASSERT_TRUE(ReadPng(dir_.Path() + "/no-pack.png", &withoutPack));
  const struct {
    std::uintmax_t indexBytes;
    bool withheld;
  } cases[] = {
      {std::uintmax_t{1} << 20, false},
      {(std::uintmax_t{1} << 20) + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.indexBytes);
    const std::string root = FreshRoot("index-" + std::to_string(c.indexBytes));
    std::filesystem::resize_file(root + "/Graph/vornsel.idx", c.indexBytes);  // sparse
    GameProcess game({"--root", root, "--mute"}, dir_.Path(), "game-" + std::to_string(c.indexBytes));
    // Either size is said (a partial record, or too large) in a box before the game starts.
    Window box = x_.WaitForWindowTitled("RazezAde: the pack cannot be played", 15000);
    ASSERT_NE(box, 0u) << game.Output();
    Press(box, "Return");
    Window window = x_.WaitForWindowOf(game.Pid(), 15000);
    ASSERT_NE(window, 0u) << game.Output();
    // The screenshot is of a frame the game presented, the loading frame at the earliest.
    x_.Focus(window);
    ASSERT_EQ(std::system("xdotool key F12"), 0);
    std::string screenshot;
    for (int waited = 0; waited < 5000 && screenshot.empty(); waited += 50) {
      const std::string out = game.Out();
      const size_t at = out.find("Screenshot saved: ");
      const size_t end = at == std::string::npos ? at : out.find('\n', at);
      if (end != std::string::npos) screenshot = out.substr(at + 18, end - at - 18);
      usleep(50000);
    }
    ASSERT_FALSE(screenshot.empty()) << "F12 saved no screenshot: " << game.Output();
    Press(window, "Escape");
    int code = -1;
    ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
    EXPECT_EQ(code, 0) << game.Output();
    EXPECT_EQ(game.Err().find("is " + std::to_string(c.indexBytes) + " bytes, more than the 1 MiB") !=
                  std::string::npos,
              c.withheld)
        << game.Err();
    Picture shot;
    ASSERT_TRUE(ReadPng(screenshot, &shot)) << screenshot;
    EXPECT_EQ(CrcOf(shot) == CrcOf(withoutPack), c.withheld)
        << (c.withheld ? "the game was given the index" : "the game was not given the index");
  }
}

TEST_F(WindowTest, SecondCopyRaisesTheFirstAndTheCloseButtonEndsIt) {
  GameProcess first({"--root", root_, "--mute"}, dir_.Path(), "first");
  Window window = x_.WaitForWindowOf(first.Pid(), 15000);
  ASSERT_NE(window, 0u) << first.Output();
  Window cover = x_.CoverScreen();
  ASSERT_FALSE(x_.IsTopmostViewable(window));

  GameProcess second({"--root", root_, "--mute"}, dir_.Path(), "second");
  int code = -1;
  ASSERT_TRUE(second.Wait(20000, &code)) << "the second copy did not end";
  EXPECT_EQ(code, 0) << second.Output();
  EXPECT_FALSE(first.Ended(&code)) << "the first copy ended";
  bool raised = false;
  for (int waited = 0; waited < 5000 && !raised; waited += 50) {
    raised = x_.IsTopmostViewable(window);
    usleep(50000);
  }
  EXPECT_TRUE(raised) << "the first copy's window was not brought forward";
  XDestroyWindow(x_.Raw(), cover);
  XSync(x_.Raw(), False);

  x_.RequestClose(window);
  ASSERT_TRUE(first.Wait(10000, &code)) << "the close button did not end the game";
  EXPECT_EQ(code, 0) << first.Output();
  EXPECT_FALSE(Exists(lock_));
  EXPECT_FALSE(Exists(socket_));

  // With the first copy gone, a new one runs as the only copy.
  GameProcess later({"--root", root_, "--mute"}, dir_.Path(), "later");
  Window again = x_.WaitForWindowOf(later.Pid(), 15000);
  ASSERT_NE(again, 0u) << later.Output();
  x_.RequestClose(again);
  ASSERT_TRUE(later.Wait(10000, &code));
  EXPECT_EQ(code, 0) << later.Output();
}

TEST_F(WindowTest, CrashedCopyDoesNotBlockTheNext) {
  GameProcess crashed({"--root", root_, "--mute"}, dir_.Path(), "crashed");
  ASSERT_NE(x_.WaitForWindowOf(crashed.Pid(), 15000), 0u) << crashed.Output();
  crashed.Kill();
  ASSERT_TRUE(Exists(lock_)) << "a killed copy leaves its lock file";
  ASSERT_TRUE(Exists(socket_)) << "and its socket file";

  GameProcess next({"--root", root_, "--mute"}, dir_.Path(), "next");
  Window window = x_.WaitForWindowOf(next.Pid(), 15000);
  ASSERT_NE(window, 0u) << "the stale files kept the next copy from starting: " << next.Output();
  x_.RequestClose(window);
  int code = -1;
  ASSERT_TRUE(next.Wait(10000, &code));
  EXPECT_EQ(code, 0) << next.Output();
  EXPECT_FALSE(Exists(lock_));
  EXPECT_FALSE(Exists(socket_));
}

TEST_F(WindowTest, RecordedSessionReplaysHeadlessToTheSameFrames) {
  int titleFrame = 0;
  std::map<int, Picture> reference = HeadlessFrames("", 3, [&](const Trace& trace) {
    for (const TraceFrame& f : trace.frames) {
      if (f.ran == 0 && f.screen == 0 && titleFrame == 0) titleFrame = f.frame;
    }
    return std::vector<int>{titleFrame};
  });
  ASSERT_GT(titleFrame, 0);
  std::string recording = dir_.Path() + "/session.txt";
  GameProcess game({"--root", FreshRoot("session-root"), "--mute", "--record", recording}, dir_.Path(), "game");
  Window window = x_.WaitForWindowOf(game.Pid(), 15000);
  ASSERT_NE(window, 0u) << game.Output();
  ASSERT_GE(WaitForAny(window, {reference[titleFrame]}, "the title screen"), 0);
  Capture shown;
  ASSERT_TRUE(x_.Grab(window, &shown));
  Press(window, "b");  // to the level select screen
  ASSERT_TRUE(WaitForChange(window, &shown)) << "B did nothing";
  // The list at rest changes nothing: the game rests past its frames, and the key that comes
  // meanwhile wakes it in the middle of them and goes to the frame after it on the grid.
  usleep(1500000);
  Press(window, "Down");  // one level on
  ASSERT_TRUE(WaitForChange(window, &shown)) << "Down did nothing";
  Press(window, "b");  // play it
  ASSERT_TRUE(WaitForChange(window, &shown)) << "B did nothing";
  Press(window, "Right", 400);  // move the selector a few frames
  Press(window, "Return");      // flip
  // F12 is taken after the Return before it, but may be in the same pump, before the frame that
  // shows the flip. So: one screenshot, a frame shown after it, and then the one to keep.
  auto saveScreenshot = [&](size_t* seen) {
    x_.Focus(window);
    EXPECT_EQ(std::system("xdotool key F12"), 0);
    for (int waited = 0; waited < 5000; waited += 50) {
      std::string out = game.Out();
      size_t at = out.find("Screenshot saved: ", *seen);
      size_t end = at == std::string::npos ? at : out.find('\n', at);
      if (end != std::string::npos) {
        *seen = end + 1;
        return out.substr(at + 18, end - at - 18);
      }
      usleep(50000);
    }
    return std::string();
  };
  size_t seen = 0;
  ASSERT_FALSE(saveScreenshot(&seen).empty()) << "F12 saved no screenshot: " << game.Output();
  ASSERT_TRUE(x_.Grab(window, &shown));
  ASSERT_TRUE(WaitForChange(window, &shown)) << "the play screen stood still";
  std::string screenshot = saveScreenshot(&seen);
  ASSERT_FALSE(screenshot.empty()) << "F12 saved no second screenshot: " << game.Output();
  // In the player's pictures folder, and the window's title says so.
  EXPECT_EQ(screenshot.rfind(dir_.Path() + "/pictures/razezade-", 0), 0u) << screenshot;
  const std::string name = screenshot.substr(screenshot.rfind('/') + 1);
  bool titled = false;
  for (int waited = 0; waited < 2000 && !titled; waited += 50) {
    titled = x_.Title(window).find("screenshot saved: " + name) != std::string::npos;
    usleep(50000);
  }
  EXPECT_TRUE(titled) << x_.Title(window);
  Press(window, "Escape");
  int code = -1;
  ASSERT_TRUE(game.Wait(10000, &code));
  ASSERT_EQ(code, 0) << game.Output();

  Picture picture;
  ASSERT_TRUE(ReadPng(screenshot, &picture)) << screenshot;
  EXPECT_EQ(picture.width, kWidth * 3) << "saved at the window's scale";
  EXPECT_EQ(picture.height, kHeight * 3);

  std::string trace = dir_.Path() + "/replay.json";
  std::string output;
  ASSERT_EQ(RunToEnd({"--headless", "--root", FreshRoot("replay-root"), "--script", recording,
                      "--trace", trace},
                     dir_.Path(), "replay", &output),
            0)
      << output << "\nrecording:\n" << ReadFile(recording);
  Trace replay = ReadTrace(trace);
  EXPECT_EQ(replay.end, "closed") << "the recorded close did not end the replay";
  std::string crc = CrcOf(picture);
  const TraceFrame* match = nullptr;
  const TraceFrame* firstPlay = nullptr;
  for (const TraceFrame& frame : replay.frames) {
    if (frame.crc == crc) match = &frame;
    if (frame.ran == 2 && firstPlay == nullptr) firstPlay = &frame;
  }
  ASSERT_NE(match, nullptr) << "the replay never showed the frame the session showed at F12\n"
                            << ReadFile(recording);
  ASSERT_NE(firstPlay, nullptr);
  EXPECT_EQ(match->screen, 2);
  EXPECT_EQ(match->flips, 1);
  EXPECT_NE(match->listTop, 0) << "Down moved the list";
  EXPECT_NE(match->selector[0], firstPlay->selector[0]) << "Right moved the selector";
}

}  // namespace
