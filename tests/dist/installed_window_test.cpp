// A player's sessions with the installed game: started from a read-only prefix under X, with a
// home and XDG folders of its own, it plays a level to its solution with held keys; the record
// then lies in the player's $XDG_DATA_HOME/razezade/ and nowhere under the prefix, and the next
// start shows it in the level list. Needs a display and the installed prefix; skipped without a
// display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/trace_reader.h"
#include "tests/platform/sdl/game_process.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/platform/sdl/window_frames.h"
#include "tests/platform/sdl/x_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = RZ_INSTALL_PREFIX;
constexpr int kBoardRows = 176;  // the board, above the status bar's running clock

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every path under the prefix with its kind, size and time: what a run must leave as it was.
std::string Listing(const std::string& root) {
  std::ostringstream out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    out << entry.path().string() << " " << info.st_mode << " " << info.st_size << " "
        << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec << "\n";
  }
  return out.str();
}

int32_t RecordField(const std::string& records, int offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(records[offset + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

class InstalledWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = x_.WhyWindowTestsCannotRun();
    if (!why.empty()) {
      ASSERT_FALSE(XSession::ToolsRequired()) << why;
      GTEST_SKIP() << why;
    }
    ASSERT_TRUE(fs::exists(kPrefix + "/bin/razezade")) << "nothing is installed in " << kPrefix;
    UsePrivateSession(dir_.Path());
    setenv("HOME", dir_.File("home").c_str(), 1);
    fs::create_directories(dir_.File("home"));
    saves_ = dir_.File("data/razezade");
  }

  // A root of its own for a headless reference run, with the installed pack and, if given, a
  // records file.
  std::string ReferenceRoot(const std::string& name, const std::string& records = "") {
    std::string root = dir_.File(name);
    fs::create_directories(root + "/Graph");
    for (const char* file : {"vornsel.idx", "vornsel.dat"}) {
      fs::copy_file(kPrefix + "/share/razezade/Graph/" + file, root + "/Graph/" + file);
    }
    if (!records.empty()) std::ofstream(root + "/Graph/KQhighscore.dat", std::ios::binary) << records;
    return root;
  }

  // The installed game run headless on the script; the frames that `pick` chooses from its trace,
  // as pictures.
  std::map<int, Picture> Frames(const std::string& name, const std::string& script, int frames,
                                const std::string& records,
                                const std::function<std::vector<int>(const e2e::Trace&)>& pick) {
    std::string scriptPath = dir_.File(name + ".script");
    std::ofstream(scriptPath) << script;
    std::string tracePath = dir_.File(name + ".trace");
    std::string output;
    EXPECT_EQ(RunToEnd({"--headless", "--root", ReferenceRoot(name + "-root", records), "--script",
                        scriptPath, "--frames", std::to_string(frames), "--trace", tracePath},
                       dir_.Path(), name, &output), 0) << output;
    std::vector<int> wanted = pick(e2e::ParseTrace(ReadAll(tracePath)));
    std::vector<std::string> args = {"--headless", "--root", ReferenceRoot(name + "-shots", records),
                                     "--script", scriptPath, "--frames", std::to_string(frames)};
    for (int frame : wanted) {
      args.push_back("--screenshot");
      args.push_back(std::to_string(frame) + ":" + dir_.File(name + "-" + std::to_string(frame) + ".png"));
    }
    EXPECT_EQ(RunToEnd(args, dir_.Path(), name, &output), 0) << output;
    std::map<int, Picture> pictures;
    for (int frame : wanted) {
      EXPECT_TRUE(ReadPng(dir_.File(name + "-" + std::to_string(frame) + ".png"), &pictures[frame])) << frame;
    }
    return pictures;
  }

  bool WaitFor(Window window, const Picture& frame, const std::string& what, int rows = kFrameHeight,
               int timeoutMs = 10000) {
    int best = kFrameWidth * kFrameHeight;
    for (int waited = 0; waited <= timeoutMs; waited += 40) {
      Capture capture;
      if (x_.Grab(window, &capture)) {
        int wrong = Mismatches(capture, frame, rows);
        if (wrong == 0) return true;
        best = std::min(best, wrong);
      }
      usleep(40000);
    }
    ADD_FAILURE() << "the window never showed " << what << " (closest: " << best << " pixels differ)";
    return false;
  }

  void Key(Window window, const std::string& action, const std::string& key) {
    x_.Focus(window);
    ASSERT_EQ(std::system(("xdotool " + action + " " + key).c_str()), 0);
  }

  // Held across several frames, as a player presses a key.
  void Press(Window window, const std::string& key) {
    Key(window, "keydown", key);
    usleep(150000);
    Key(window, "keyup", key);
  }

  TempDir dir_;
  XSession x_;
  std::string saves_;
};

int FirstFrame(const e2e::Trace& trace, const std::function<bool(const e2e::TraceFrame&)>& wanted) {
  for (const e2e::TraceFrame& frame : trace.frames) {
    if (wanted(frame)) return frame.frame;
  }
  return 0;
}

// The last frame of the list screen up to a frame: the list at rest, as a window shows it for long
// enough to be seen.
int ListAtRest(const e2e::Trace& trace, int upTo) {
  int found = 0;
  for (const e2e::TraceFrame& frame : trace.frames) {
    if (frame.ran == 1 && frame.frame <= upTo) found = frame.frame;
  }
  return found;
}

TEST_F(InstalledWindowTest, ASolvedLevelIsKeptInThePlayersFolderAndShownOnTheNextStart) {
  // Title, B to the list, Up moves level 1 to the middle, B starts it; Down held takes the
  // selector to the bottom edge, where it stops; Start there solves level 1.
  const std::string solve =
      "1 down b\n2 up b\n5 down up\n6 up up\n11 down b\n12 up b\n20 down down\n80 up down\n"
      "90 down start\n91 up start\n";
  int title = 0, list = 0, moved = 0, play = 0, bottom = 0, solved = 0;
  std::map<int, Picture> frames = Frames("solve", solve, 100, "", [&](const e2e::Trace& trace) {
    title = FirstFrame(trace, [](const e2e::TraceFrame& f) { return f.ran == 0 && f.screen == 0; });
    list = ListAtRest(trace, 5);    // Up goes down at frame 5
    moved = ListAtRest(trace, 11);  // B goes down at frame 11
    play = FirstFrame(trace, [](const e2e::TraceFrame& f) { return f.ran == 2 && f.level == 1; });
    bottom = FirstFrame(trace, [](const e2e::TraceFrame& f) {
      return f.ran == 2 && f.selector[1] == 154 && f.selector[4] == 0;
    });
    solved = FirstFrame(trace, [](const e2e::TraceFrame& f) { return f.ran == 2 && f.state != 0; });
    // A play frame shows the selector where the frame before left it.
    return std::vector<int>{title, list, moved, play, bottom + 1, solved + 1};
  });
  ASSERT_TRUE(title && list && moved && play && bottom && solved) << "the reference run went astray";

  const std::string before = Listing(kPrefix);
  {
    GameProcess game({"--mute"}, dir_.Path(), "first");
    Window window = x_.WaitForWindowOf(game.Pid(), 15000);
    ASSERT_NE(window, 0u) << game.Output();
    ASSERT_TRUE(WaitFor(window, frames[title], "the title screen")) << game.Output();
    Press(window, "b");
    ASSERT_TRUE(WaitFor(window, frames[list], "the level list"));
    Press(window, "Up");
    ASSERT_TRUE(WaitFor(window, frames[moved], "level 1 in the middle of the list"));
    Press(window, "b");
    ASSERT_TRUE(WaitFor(window, frames[play], "level 1", kBoardRows));
    Key(window, "keydown", "Down");
    bool atBottom = WaitFor(window, frames[bottom + 1], "the selector at the bottom edge", kBoardRows);
    Key(window, "keyup", "Down");
    ASSERT_TRUE(atBottom);
    Press(window, "Return");
    ASSERT_TRUE(WaitFor(window, frames[solved + 1], "level 1 solved", kBoardRows));
    Press(window, "Escape");
    int code = -1;
    ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
    EXPECT_EQ(code, 0) << game.Output();
  }

  const std::string records = ReadAll(saves_ + "/KQhighscore.dat");
  ASSERT_EQ(records.size(), 800u) << "no records file in " << saves_;
  EXPECT_EQ(RecordField(records, 1 * 8 + 4), 1) << "level 1's fewest flips were not kept";
  EXPECT_FALSE(fs::exists(saves_ + "/KQhighscore.tmp")) << "the temporary file was left behind";
  struct stat info {};
  ASSERT_EQ(stat(saves_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the player's folder is not private";
  EXPECT_EQ(Listing(kPrefix), before) << "the game changed its installed files";
  for (const auto& entry : fs::recursive_directory_iterator(kPrefix)) {
    EXPECT_EQ(entry.path().filename().string().rfind("KQhighscore", 0), std::string::npos)
        << entry.path() << " was written under the prefix";
  }

  // The next start reads the record from the player's folder: the list with level 1 in the middle
  // shows what a headless run shows from the same records file, not the list without it.
  const std::string look = "1 down b\n2 up b\n5 down up\n6 up up\n";
  int lookList = 0, shown = 0;
  std::map<int, Picture> withRecord = Frames("look", look, 12, records, [&](const e2e::Trace& trace) {
    lookList = ListAtRest(trace, 5);
    shown = ListAtRest(trace, 12);
    return std::vector<int>{lookList, shown};
  });
  ASSERT_TRUE(lookList && shown) << "the reference run went astray";
  ASSERT_NE(withRecord[shown].rgb, frames[moved].rgb) << "the list does not show the record";
  {
    GameProcess game({"--mute"}, dir_.Path(), "second");
    Window window = x_.WaitForWindowOf(game.Pid(), 15000);
    ASSERT_NE(window, 0u) << game.Output();
    ASSERT_TRUE(WaitFor(window, frames[title], "the title screen")) << game.Output();
    Press(window, "b");
    ASSERT_TRUE(WaitFor(window, withRecord[lookList], "the level list"));
    Press(window, "Up");
    ASSERT_TRUE(WaitFor(window, withRecord[shown], "level 1's record in the list"));
    Press(window, "Escape");
    int code = -1;
    ASSERT_TRUE(game.Wait(10000, &code)) << "Escape did not end the game";
    EXPECT_EQ(code, 0) << game.Output();
  }
}

}  // namespace
