// The headless command line: options, script errors with file and line, screenshots, the trace's
// shape, and where the game finds its files with and without --root.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Puts the caller's options after --headless and adds none of its own, so a test that leaves out
// --root runs with the data directory the executable finds for itself.
RunResult RunHeadless(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {GameBinary(), "--headless"};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProgram(argv);
}

// ---- script errors -------------------------------------------------------------------------------

struct ScriptErrorCase {
  // Also the suffix of the generated test's name, so it must be unique within the suite and hold
  // only letters, digits and underscores.
  const char* name;
  std::string script;
  // Starts with the line number, because the test joins it to the script's path: "2: 'down' needs
  // a key" is looked up as ".../bad.script:2: 'down' needs a key".
  std::string message;  // after "FILE:"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptErrorCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ScriptErrorCase& row, std::ostream* out) { *out << row.name; }

class ScriptErrors : public ::testing::TestWithParam<ScriptErrorCase> {};

TEST_P(ScriptErrors, NameTheFileAndLineAndExitWith2) {
  const ScriptErrorCase& row = GetParam();
  GameRoot root;
  TempDir work;
  const std::string script = work.File("bad.script");
  WriteFile(script, row.script);
  const RunResult run =
      RunHeadless({"--root", root.Path(), "--script", script, "--trace", work.File("trace")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(script + ":" + row.message), std::string::npos) << run.err;
  // Several scripts start with lines that are well formed, such as "1 down a" before the negative
  // frame. With no trace file left even then, the whole script must be read before the trace is
  // opened or a frame is run.
  EXPECT_FALSE(FileExists(work.File("trace"))) << "nothing runs after a script error";
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptErrors,
    ::testing::Values(
        ScriptErrorCase{"NotAFrameNumber", "x down a\n", "1: expected a frame number"},
        ScriptErrorCase{"NegativeFrame", "1 down a\n-1 down a\n", "2: expected a frame number"},
        ScriptErrorCase{"FrameTooLarge", "100000001 down a\n", "1: expected a frame number"},
        ScriptErrorCase{"NoEvent", "# a comment\n\n7\n", "3: expected an event"},
        ScriptErrorCase{"UnknownEvent", "1 press a\n", "1: unknown event 'press'"},
        ScriptErrorCase{"UnknownKey", "1 down a\n2 down q\n", "2: 'down' needs a key"},
        ScriptErrorCase{"KeysAreLowerCase", "1 up A\n", "1: 'up' needs a key"},
        ScriptErrorCase{"MissingKey", "1 down\n", "1: 'down' needs a key"},
        ScriptErrorCase{"MissingWParam", "1 command\n", "1: 'command' needs a wParam"},
        ScriptErrorCase{"WParamNotANumber", "1 command 12ab\n", "1: 'command' needs a wParam"},
        ScriptErrorCase{"WParamTooLarge", "1 command 0x100000000\n", "1: 'command' needs a wParam"},
        ScriptErrorCase{"WordsAfterTheEvent", "1 close now\n", "1: unexpected 'now'"},
        ScriptErrorCase{"WordsAfterAKey", "1 down a b # two keys\n", "1: unexpected 'b'"}),
    [](const ::testing::TestParamInfo<ScriptErrorCase>& info) { return std::string(info.param.name); });

// The message has no line number here, since no line was read: the path is followed directly by
// the reason.
TEST(Script, AMissingScriptIsAnErrorNamingIt) {
  TempDir work;
  const RunResult run = RunHeadless({"--script", work.File("none.script")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(work.File("none.script") + ": cannot read"), std::string::npos) << run.err;
}

// What is no script file is refused by name, at once: nothing waits on a FIFO, reads /dev/zero
// for ever or takes a folder for an empty script.
TEST(Script, WhatIsNoScriptFileIsRefused) {
  TempDir work;
  fs::create_directory(work.File("folder.script"));
  // Nobody ever opens the writing end, so a plain blocking open for reading would never return.
  // The kind of file has to be found out before it is opened that way.
  ASSERT_EQ(mkfifo(work.File("fifo.script").c_str(), 0644), 0);
  // The link itself is harmless; what it leads to is the character device. The check must
  // therefore follow links, while the message still gives the path as typed, zero.script.
  fs::create_symlink("/dev/zero", work.File("zero.script"));
  {
    std::FILE* huge = std::fopen(work.File("huge.script").c_str(), "wb");
    ASSERT_NE(huge, nullptr);
    // 64 << 20 is 67108864 bytes, so the file is exactly one byte over the 64 MiB named in the
    // message.
    ASSERT_EQ(ftruncate(fileno(huge), (off_t{64} << 20) + 1), 0);  // sparse: costs no disk
    std::fclose(huge);
  }
  const std::pair<const char*, const char*> cases[] = {
      {"folder.script", ": is a directory"},
      {"fifo.script", ": is a FIFO"},
      {"zero.script", ": is a character device"},
      {"huge.script", ": larger than 64 MiB"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    // Should one of these be taken as a script after all, a single frame keeps the run short and
    // the exit status shows the mistake.
    const RunResult run = RunHeadless({"--script", work.File(name), "--frames", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(work.File(name) + message), std::string::npos) << run.err;
  }
}

// A records save cut off by a kill leaves its temporary file; the next start removes it.
TEST(Script, TheNextStartRemovesAnInterruptedSave) {
  // The leftover file is empty and is closed before the game starts, so the run finds it just as a
  // killed process would leave it. One frame is enough, because the removal belongs to the start
  // and not to a later save.
  GameRoot root;
  { std::FILE* left = std::fopen((root.Graph() + "/KQhighscore.tmp").c_str(), "wb"); std::fclose(left); }
  const RunResult run = RunHeadless({"--root", root.Path(), "--frames", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(root.Graph() + "/KQhighscore.tmp"));
  // The records file itself must exist after the run, which shows that the clean-up takes the
  // temporary file alone.
  EXPECT_TRUE(fs::exists(root.RecordsPath()));
}

TEST(Script, CommentsBlankLinesCrLfAndAnyOrderAreAccepted) {
  GameRoot root;
  // B on the title, then Start on the level select screen, written backwards with comments.
  const std::string script =
      "# start level 2\r\n"
      "4 up start   # released\r\n"
      "\r\n"
      "3 down start\r\n"
      "2 up b\r\n"
      "  1   down   b  \r\n";
  const Session session = RunScript(root, script);
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  EXPECT_EQ(session.trace.Frame(4).screen, 2);
  EXPECT_EQ(session.trace.Frame(4).level, 2);
  // The end is counted from the latest frame named, not from the last line of the script. That
  // line is for frame 1 and would give 61 instead of 64.
  EXPECT_EQ(session.trace.endFrames, 4 + 60);  // 60 frames after the last event
}

// One frame's events keep their file order: down then up loses the tap, up then down keeps it.
TEST(Script, EventsOfOneFrameKeepTheirFileOrder) {
  // The key 'a' on the title ends the game. In the first script it is already up again when frame
  // 1 looks at it, so nothing happens and the run goes to its frame limit. In the second the
  // release comes first and changes nothing, the key stays down, and the run quits after 2 frames.
  GameRoot root;
  const Session lost = RunScript(root, "1 down a\n1 up a\n");
  ASSERT_EQ(lost.run.exitCode, 0) << lost.run.err;
  EXPECT_EQ(lost.trace.end, "frames");
  const Session kept = RunScript(root, "1 up a\n1 down a\n");
  ASSERT_EQ(kept.run.exitCode, 0) << kept.run.err;
  EXPECT_EQ(kept.trace.end, "quit");
  EXPECT_EQ(kept.trace.endFrames, 2);
}

TEST(Script, EventsOfFrameZeroReachTheFirstTitleFrame) {
  GameRoot root;
  const Session session = RunScript(root, "0 down b\n");
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  EXPECT_EQ(session.trace.Frame(1).screen, 1);
  // The last event is at frame 0, so the usual 60 frames after it end the run at 0 + 60.
  EXPECT_EQ(session.trace.endFrames, 60);
}

TEST(Script, WithoutAScriptTheRunLasts60Frames) {
  GameRoot root;
  TempDir work;
  const RunResult run = RunHeadless({"--root", root.Path(), "--trace", work.File("t")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Trace trace = ParseTrace(ReadFile(work.File("t")));
  // One line per frame and no line for the loading frame, which only a screenshot can show as
  // frame 0.
  EXPECT_EQ(trace.frames.size(), 60u);
  EXPECT_EQ(trace.end, "frames");
  EXPECT_EQ(trace.endFrames, 60);
}

// ---- options -------------------------------------------------------------------------------------

struct UsageCase {
  // Serves as the test's name suffix too, with the same limits as in ScriptErrorCase.
  const char* name;
  std::vector<std::string> options;
  std::string message;
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// No root is given, because the options must be refused before the game looks for its files.
// Standard output has to stay empty, so that a caller who reads a trace from it never gets an
// error text instead.
TEST_P(UsageErrors, SayWhatIsWrongAndExitWith2) {
  const RunResult run = RunHeadless(GetParam().options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, UsageErrors,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--fast"}, "unknown option '--fast'"},
        UsageCase{"FramesNotANumber", {"--frames", "ten"}, "--frames needs a frame number"},
        UsageCase{"FramesNegative", {"--frames", "-1"}, "--frames needs a frame number"},
        UsageCase{"FramesMissing", {"--frames"}, "--frames needs a value"},
        UsageCase{"FramesTwice", {"--frames", "1", "--frames", "2"}, "--frames given twice"},
        UsageCase{"ScreenshotWithoutFrame", {"--screenshot", "x.png"}, "--screenshot needs K:FILE.png"},
        UsageCase{"ScreenshotWithoutFile", {"--screenshot", "3:"}, "--screenshot needs K:FILE.png"},
        UsageCase{"ScreenshotBadFrame", {"--screenshot", "a:x.png"}, "--screenshot needs K:FILE.png"},
        UsageCase{"RootNotADirectory", {"--root", "/nonexistent/rz"}, "--root /nonexistent/rz: not a directory"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Help that was asked for is a success and goes to standard output, unlike the usage errors, which
// leave that stream empty and exit with 2.
TEST(Options, HelpDescribesTheOptionsAndExitsWith0) {
  const RunResult run = RunHeadless({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--script", "--frames", "--trace", "--screenshot", "--root"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

// ---- the trace -----------------------------------------------------------------------------------

TEST(Trace, EachFrameLineHasExactlyTheTraceKeysAndTheEndLineCloses) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "2"});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  // These names are the contract with whatever reads the trace. A key added to or dropped from the
  // frame lines must be changed here as well, since the sets are compared for equality.
  const std::set<std::string> expected = {"frame",    "ran",   "screen",   "state",   "level",
                                          "flips",    "playFrames", "seconds", "selector",
                                          "listTop",  "board", "sounds",   "quit",    "crc"};
  ASSERT_EQ(session.trace.frames.size(), 2u);
  for (const TraceFrame& frame : session.trace.frames) {
    EXPECT_EQ(std::set<std::string>(frame.keys.begin(), frame.keys.end()), expected);
    // A set hides repeats, so a key written twice would pass the comparison above. Comparing the
    // plain count catches it.
    EXPECT_EQ(frame.keys.size(), expected.size());
    EXPECT_EQ(frame.board.size(), 8u);
    for (const std::string& row : frame.board) EXPECT_EQ(row.find_first_not_of("01"), std::string::npos);
    // Eight lower-case digits with leading zeros is also how CrcOfPicture prints its value, which
    // lets the screenshot test compare the two as strings.
    EXPECT_EQ(frame.crc.size(), 8u);
    EXPECT_EQ(frame.crc.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(session.trace.Frame(1).frame, 1);
  EXPECT_EQ(session.trace.Frame(2).frame, 2);
  EXPECT_TRUE(session.trace.endIsLast);
}

TEST(Trace, StandardOutputAndAFileGiveTheSameTrace) {
  GameRoot root;
  TempDir work;
  WriteFile(work.File("s"), "1 down b\n2 up b\n");
  const RunResult toFile = RunHeadless({"--root", root.Path(), "--script", work.File("s"), "--trace",
                                        work.File("t"), "--frames", "5"});
  // "-" stands for standard output. Both runs share one root, so the second starts with the
  // records file the first one created, and the trace must not change for it.
  const RunResult toOut =
      RunHeadless({"--root", root.Path(), "--script", work.File("s"), "--trace", "-", "--frames", "5"});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadFile(work.File("t")), toOut.out);
}

// ---- screenshots ---------------------------------------------------------------------------------

struct Picture {
  int width = 0;
  int height = 0;
  // Three bytes a pixel in the order red, green, blue, rows from the top with no padding between
  // them.
  std::vector<uint8_t> rgb;
};

// Reports a failure to the running test and still returns. A file that cannot be opened gives a
// picture of 0 x 0, which the callers' size assertions or pixel counts then turn down.
Picture ReadPng(const std::string& path) {
  Picture picture;
  // libpng's simplified interface needs the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  // Must be set between the two read calls: the first fills in the size from the header, and both
  // PNG_IMAGE_SIZE and the conversion in the second depend on the format chosen here.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return picture;
}

// Narrowing the widened channels gives the presented Rgb565 frame back; its CRC is the trace's.
std::string CrcOfPicture(const Picture& picture) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    // Drops the low bits, 3 of red and blue and 2 of green, and packs the rest as 5-6-5. Pure red
    // (255, 0, 0) becomes 31 << 11 = 0xF800.
    const uint16_t pixel = static_cast<uint16_t>((picture.rgb[i] >> 3) << 11 |
                                                 (picture.rgb[i + 1] >> 2) << 5 | picture.rgb[i + 2] >> 3);
    // Low byte first, so 0xF800 goes in as 00 F8. The order matters to the CRC; swapped bytes
    // would never match the trace.
    bytes.push_back(static_cast<uint8_t>(pixel & 0xFF));
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
  }
  // Eight digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

TEST(Screenshots, AreTheFramesAsPresentedWithWidenedChannels) {
  GameRoot root;
  TempDir work;
  const std::string title = work.File("title.png");
  const std::string list = work.File("list.png");
  const std::string loading = work.File("loading.png");
  // Frames 1 and 3 lie on either side of the press of 'b', and frame 0 is the loading frame. The
  // options are deliberately out of frame order, so each picture must be filed by its number and
  // not by its position.
  const Session session = RunScript(root, "1 down b\n2 up b\n",
                                    {"--frames", "4", "--screenshot", "1:" + title, "--screenshot",
                                     "3:" + list, "--screenshot", "0:" + loading});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  for (int frame : {1, 3}) {
    const Picture picture = ReadPng(frame == 1 ? title : list);
    ASSERT_EQ(picture.width, 176);
    ASSERT_EQ(picture.height, 220);
    EXPECT_EQ(CrcOfPicture(picture), session.trace.Frame(frame).crc) << "frame " << frame;
    size_t wellWidened = 0;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
      const uint8_t r = picture.rgb[i], g = picture.rgb[i + 1], b = picture.rgb[i + 2];
      // Widening repeats a channel's top bits in its empty low bits. The 5-bit value 19 (10011)
      // becomes 10011100 = 156, where 156 & 7 and 156 >> 5 are both 4; a bare shift would give
      // 152, whose low bits are 0. Green keeps 6 bits, so only two are repeated: 37 becomes 150,
      // and 150 & 3 equals 150 >> 6.
      if ((r & 7) == r >> 5 && (g & 3) == g >> 6 && (b & 7) == b >> 5) ++wellWidened;
    }
    EXPECT_EQ(wellWidened, picture.rgb.size() / 3);
  }
  // Each picture matching its own frame would also hold if the screen had never changed, so this
  // shows that two different frames were compared.
  EXPECT_NE(session.trace.Frame(1).crc, session.trace.Frame(3).crc);
  // The loading frame: black but for "LOADING..".
  const Picture loadingPicture = ReadPng(loading);
  // Counts channels and not pixels. The loading frame has no line in the trace, so there is no CRC
  // to hold it against and the test asks only that something was drawn.
  size_t lit = 0;
  for (uint8_t channel : loadingPicture.rgb) lit += channel != 0;
  EXPECT_GT(lit, 0u);
}

// The press of 'a' at frame 1 ends the run at frame 2. The screenshot of that last frame must
// still be written, while the one for frame 3 is only reported on the error stream, with its path
// and frame, and does not change the exit status.
TEST(Screenshots, AFrameNeverReachedIsNotWrittenAndTheRunSaysSo) {
  GameRoot root;
  TempDir work;
  const Session session = RunScript(root, "1 down a\n2 up a\n",
                                    {"--screenshot", "2:" + work.File("two.png"), "--screenshot",
                                     "3:" + work.File("three.png")});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  EXPECT_EQ(session.trace.end, "quit");
  EXPECT_TRUE(FileExists(work.File("two.png")));
  EXPECT_FALSE(FileExists(work.File("three.png")));
  EXPECT_NE(session.run.err.find(work.File("three.png")), std::string::npos) << session.run.err;
  EXPECT_NE(session.run.err.find("frame 3"), std::string::npos) << session.run.err;
}

// Exit status 1, as the help and docs/headless.md say of a trace or screenshot that cannot be written.
TEST(Trace, ATraceThatCannotBeWrittenExitsWith1) {
  // The options themselves are well formed, so this is not the 2 of a usage error. Empty standard
  // output shows that the trace is not sent there instead.
  const RunResult run = RunHeadless({"--frames", "2", "--trace", "/nonexistent/rz/trace"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("--trace /nonexistent/rz/trace: cannot write"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(Screenshots, AScreenshotThatCannotBeWrittenFailsTheRun) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "2", "--screenshot", "1:/nonexistent/rz/x.png"});
  EXPECT_EQ(session.run.exitCode, 1);
  EXPECT_NE(session.run.err.find("/nonexistent/rz/x.png: cannot write the screenshot"), std::string::npos)
      << session.run.err;
  EXPECT_EQ(session.run.err.find("trace"), std::string::npos) << "the trace was written: " << session.run.err;
  // The screenshot fails at frame 1, yet the trace runs on to its normal end: one output that
  // fails must not cut the other short.
  EXPECT_EQ(session.trace.end, "frames");
}

// ---- where the files are -------------------------------------------------------------------------

// A copy of the executable in a directory of its own: without --root it finds Graph/ beside it.
class InstalledCopy : public ::testing::Test {
 protected:
  // The new directory holds the executable and nothing else, neither a pack nor a desktop module.
  // Each test adds what it needs, and copy_file carries over the permission to execute.
  void SetUp() override {
    fs::create_directory(bin());
    fs::copy_file(GameBinary(), binary());
  }
  std::string bin() const { return work.File("bin"); }
  std::string binary() const { return work.File("bin/razezade"); }
  // Tests that expect an empty error stream must call this first, because a run without a pack
  // reports it there.
  void InstallPack() {
    fs::create_directory(bin() + "/Graph");
    for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
      fs::copy_file(DefaultPackDirectory() + "/" + name, bin() + "/Graph/" + name);
    }
  }
  TempDir work;
};

TEST_F(InstalledCopy, WithoutRootTheDataDirectoryIsGraphBesideTheRealExecutable) {
  InstallPack();
  fs::create_directory(work.File("elsewhere"));
  // Started through this link, the program must resolve it to the real file. Looking beside the
  // path it was called by would lead to elsewhere/Graph, which the last check shows was not
  // created either.
  fs::create_symlink(binary(), work.File("elsewhere/razezade"));
  const RunResult run = RunProgram({work.File("elsewhere/razezade"), "--headless", "--frames", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The records file is opened (and so created) in the data directory.
  EXPECT_TRUE(FileExists(bin() + "/Graph/KQhighscore.dat"));
  EXPECT_FALSE(FileExists(work.File("elsewhere/Graph")));
}

TEST_F(InstalledCopy, AMissingPackIsReportedButTheGameStillRuns) {
  // The trace goes to a directory of its own, so the one with the executable stays as bare as the
  // case requires.
  TempDir traceDir;
  const RunResult run =
      RunProgram({binary(), "--headless", "--frames", "3", "--trace", traceDir.File("t")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("no resource pack"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(bin() + "/Graph"), std::string::npos) << run.err;
  const Trace trace = ParseTrace(ReadFile(traceDir.File("t")));
  EXPECT_EQ(trace.frames.size(), 3u);
  EXPECT_EQ(trace.end, "frames");
}

// A headless run from a folder the game's paths cannot hold says so and how to mend it, instead of
// playing on silently without its pack.
TEST(UnreachableFolder, AFolderTheGamesPathsCannotHoldIsSaid) {
  // The first folder adds 302 characters to the path in two parts of 150, because a single name
  // may not exceed 255 bytes on the usual Linux file systems. In the second, the byte E9 opens a
  // three-byte sequence in UTF-8 and nothing follows it, though the file system accepts it as a
  // name.
  const std::pair<std::string, const char*> cases[] = {
      {"/" + std::string(150, 'd') + "/" + std::string(150, 'e'), "characters long"},
      {"/caf\xe9", "not valid UTF-8"},
  };
  for (const auto& [folder, said] : cases) {
    SCOPED_TRACE(said);
    TempDir work;
    const std::string bin = work.Path() + folder;
    fs::create_directories(bin);
    // With no --root the data directory follows the executable, so the copy has to lie in the
    // awkward folder itself.
    fs::copy_file(GameBinary(), bin + "/razezade");
    const RunResult run = RunProgram({bin + "/razezade", "--headless", "--frames", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--root DIR, or move the game to a folder with a shorter path"),
              std::string::npos)
        << run.err;
  }
}

// ---- the desktop's libraries ----------------------------------------------------------------------

// The file of the shared library that holds `symbol`.
std::string LibraryOf(void* symbol) {
  Dl_info info{};
  return dladdr(symbol, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

// Looks beside the executable that was built, not beside a test's copy, so it tells whether this
// build made the module at all.
bool HasDesktopModule() {
  return FileExists(fs::path(GameBinary()).parent_path().string() + "/razezade-desktop.so");
}

// Headless runs, --version and --help need nothing of the desktop: they work where its module
// cannot be found or cannot be loaded, and only a window to open says what is missing.
TEST_F(InstalledCopy, HeadlessRunsWhereTheDesktopCannotBeLoaded) {
  InstallPack();
  struct Case {
    const char* what;
    std::optional<std::string> module;  // what lies where the module belongs; none: nothing
    std::string message;
  };
  // The order matters: the first case needs the place empty, the others write the module there,
  // and nothing removes it between cases.
  const Case cases[] = {
      {"no module", std::nullopt, "the desktop module is missing"},
      {"a module that cannot be loaded", "not a library\n", "the desktop cannot start"},
      // A shared library that loads but has no entry of ours: zlib, as good as any.
      {"a foreign library at the module's place", ReadFile(LibraryOf(reinterpret_cast<void*>(&zlibVersion))),
       bin() + "/razezade-desktop.so is not this game's desktop module"},
  };
  for (const Case& c : cases) {
    if (c.module) WriteFile(bin() + "/razezade-desktop.so", *c.module);
    const RunResult headless = RunProgram({binary(), "--headless", "--frames", "3"});
    EXPECT_EQ(headless.exitCode, 0) << c.what << ": " << headless.err;
    EXPECT_EQ(headless.err, "") << c.what;
    const RunResult version = RunProgram({binary(), "--version"});
    EXPECT_EQ(version.exitCode, 0) << c.what;
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(version.out.rfind("razezade ", 0), 0u) << c.what << ": " << version.out;
    // What a bug report needs: the module the window would load, or where it was looked for.
    const std::string module = bin() + "/razezade-desktop.so";
    EXPECT_NE(version.out.find(c.module ? "desktop module: " + module + "\n"
                                        : "desktop module: missing (looked for " + module + " and "),
              std::string::npos)
        << c.what << ": " << version.out;
    const RunResult help = RunProgram({binary(), "--help"});
    EXPECT_EQ(help.exitCode, 0) << c.what;
    EXPECT_NE(help.out.find("Usage: razezade"), std::string::npos) << c.what << ": " << help.out;
    if (!HasDesktopModule()) continue;  // a build without SDL has no desktop to miss
    // Without --headless the program tries to open a window. Each case stops it at the module, so
    // the test needs no display.
    const RunResult window = RunProgram({binary(), "--mute"});
    EXPECT_EQ(window.exitCode, 1) << c.what;
    EXPECT_NE(window.err.find(c.message), std::string::npos) << c.what << ": " << window.err;
    EXPECT_NE(window.err.find("razezade --headless"), std::string::npos) << c.what << ": " << window.err;
  }
}

// The executable starts with no window library: SDL and what it brings are the desktop module's.
TEST(Libraries, TheExecutableLoadsNoWindowLibraryToStart) {
  // With this variable set, glibc's loader prints the libraries a program would load and exits
  // without running it. The child inherits it from this process, so it must be unset straight
  // after, or later programs would be listed instead of run.
  setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
  const RunResult listed = RunProgram({GameBinary(), "--headless", "--frames", "1"});
  unsetenv("LD_TRACE_LOADED_OBJECTS");
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // Without this the checks below would pass on empty output, since a library that was never
  // listed is not found either.
  ASSERT_NE(listed.out.find("libc.so"), std::string::npos) << "no library list: " << listed.out;
  for (const char* library : {"libSDL2", "libX11", "libxcb", "libwayland", "libpulse", "libasound"}) {
    EXPECT_EQ(listed.out.find(library), std::string::npos) << library << " in:\n" << listed.out;
  }
  if (!HasDesktopModule()) return;
  // The counterpart: the module does bring SDL, so its absence above means that it was moved there
  // and not that the search fails to see it.
  const RunResult module =
      RunProgram({"/usr/bin/ldd", fs::path(GameBinary()).parent_path().string() + "/razezade-desktop.so"});
  EXPECT_NE(module.out.find("libSDL2"), std::string::npos) << module.out;
}

TEST(Root, WithRootTheDataDirectoryIsRootGraph) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "1"});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  EXPECT_EQ(session.run.err, "");
  EXPECT_TRUE(FileExists(root.RecordsPath()));
  // A root made without a pack.
  GameRoot empty(false);
  const Session missing = RunScript(empty, "", {"--frames", "1"});
  EXPECT_EQ(missing.run.exitCode, 0);
  EXPECT_NE(missing.run.err.find("no resource pack"), std::string::npos) << missing.run.err;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// ---- the host's word on a pack the game cannot use -------------------------------------------------

struct PackFaultCase {
  const char* name;
  // Receives the Graph directory of a complete root and spoils it before the game starts, so each
  // case differs from a working pack in that one change.
  std::function<void(const std::string& graph)> damage;
  // Each text must appear somewhere in the error output; their order is not checked.
  std::vector<std::string> said;  // in the message, besides the pack's directory
};

void PrintTo(const PackFaultCase& row, std::ostream* out) { *out << row.name; }

class PackFaults : public ::testing::TestWithParam<PackFaultCase> {};

TEST_P(PackFaults, AreNamedWithTheCommandThatDiagnosesThemAndTheGameStillRuns) {
  GameRoot root;
  GetParam().damage(root.Graph());
  const Session session = RunScript(root, "", {"--frames", "3"});
  EXPECT_EQ(session.run.exitCode, 0);
  EXPECT_EQ(session.trace.frames.size(), 3u) << "the game did not run as it would";
  for (const std::string& text : GetParam().said) {
    EXPECT_NE(session.run.err.find(text), std::string::npos) << "no '" << text << "' in: " << session.run.err;
  }
  // The command is quoted with the root's own directory, so it can be copied and run as it stands.
  EXPECT_NE(session.run.err.find("'razezade-pack verify " + root.Graph() + "'"), std::string::npos)
      << session.run.err;
}

void Truncate(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

// Cutting the data leaves the index whole, so its entries point past the end of the file and the
// message can name the entry as well as the file. An index of 30 bytes is too short for even one
// record. A directory under the index's name counts as missing, like a file that is not there.
INSTANTIATE_TEST_SUITE_P(
    Pack, PackFaults,
    ::testing::Values(
        PackFaultCase{"TruncatedData",
                      [](const std::string& graph) { Truncate(graph + "/vornsel.dat", 100000); },
                      {"is damaged", "startup.wav", "vornsel.dat", "exceeds the entry's"}},
        PackFaultCase{"TruncatedIndex",
                      [](const std::string& graph) { Truncate(graph + "/vornsel.idx", 30); },
                      {"cannot be read", "vornsel.idx", "make no record"}},
        PackFaultCase{"IndexNotAFile",
                      [](const std::string& graph) {
                        // The file has to go first, as create_directory does not replace one.
                        fs::remove(graph + "/vornsel.idx");
                        fs::create_directory(graph + "/vornsel.idx");
                      },
                      {"no resource pack", "vornsel.idx is missing"}},
        PackFaultCase{"DataMissing",
                      [](const std::string& graph) { fs::remove(graph + "/vornsel.dat"); },
                      {"no resource pack", "vornsel.dat is missing"}}),
    [](const ::testing::TestParamInfo<PackFaultCase>& info) { return std::string(info.param.name); });

// Comparing two of these lists compares the number of frames along with every picture.
std::vector<std::string> Crcs(const Trace& trace) {
  std::vector<std::string> crcs;
  for (const TraceFrame& frame : trace.frames) crcs.push_back(frame.crc);
  return crcs;
}

// What the game cannot reach, or could not read before its first frame, it never sees: the run
// shows exactly the frames of a run without a pack, at once, and the message names the cause as
// the game's own jail finds it.
TEST(Pack, APackOutOfReachOrTooLargeToPlayIsNamedAndTheGameRunsAsWithNone) {
  GameRoot empty(false);
  const Session none = RunScript(empty, "", {"--frames", "3"});
  ASSERT_EQ(none.trace.frames.size(), 3u) << none.run.err;
  TempDir outside;
  // The links below lead to a complete pack, so if the game followed one its frames would differ
  // from those of a run with none.
  ASSERT_TRUE(MakeGameRoot(outside.Path()));
  const struct {
    const char* what;
    std::function<void(const std::string& graph)> damage;
    std::vector<std::string> said;
  } cases[] = {
      {"an 8 GiB sparse index",
       [](const std::string& graph) { fs::resize_file(graph + "/vornsel.idx", std::uintmax_t{8} << 30); },
       {"vornsel.idx is 8589934592 bytes", "given no pack"}},
      {"Graph a link out of the root",
       [&](const std::string& graph) {
         fs::remove_all(graph);
         fs::create_directory_symlink(outside.File("Graph"), graph);
       },
       {"no resource pack: Graph is a link that leaves the game's folder", "links out are not followed"}},
      {"only the index a link out",
       [&](const std::string& graph) {
         fs::remove(graph + "/vornsel.idx");
         fs::create_symlink(outside.File("Graph/vornsel.idx"), graph + "/vornsel.idx");
       },
       {"no resource pack: Graph/vornsel.idx is a link that leaves the game's folder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRoot root;
    c.damage(root.Graph());
    // The frames alone would not show an index read and then rejected, so the time is bounded too.
    const auto start = std::chrono::steady_clock::now();
    const Session session = RunScript(root, "", {"--frames", "3"});
    // The game once read an 8 GiB index whole twelve times (nearly two minutes).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(session.run.exitCode, 0);
    EXPECT_EQ(Crcs(session.trace), Crcs(none.trace)) << "the game saw some of the pack";
    for (const std::string& text : c.said) {
      EXPECT_NE(session.run.err.find(text), std::string::npos) << "no '" << text << "' in: " << session.run.err;
    }
  }
}

// The hosts hand the game an index of up to 1 MiB and withhold a larger one: the limit itself is
// played (the index as the game reads it, with zeros after its records), a byte more is not.
TEST(Pack, AnIndexOfTheLimitIsPlayedAndOneByteMoreIsWithheld) {
  GameRoot empty(false);
  const Session none = RunScript(empty, "", {"--frames", "3"});
  GameRoot whole;
  const Session played = RunScript(whole, "", {"--frames", "3"});
  // If a run with a pack looked like one without, the comparisons below could not tell a withheld
  // index from a played one.
  ASSERT_NE(Crcs(played.trace), Crcs(none.trace));
  const struct {
    std::uintmax_t indexBytes;
    bool withheld;
  } cases[] = {
      {std::uintmax_t{1} << 20, false},
      {(std::uintmax_t{1} << 20) + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.indexBytes);
    GameRoot root;
    fs::resize_file(root.Graph() + "/vornsel.idx", c.indexBytes);  // sparse: a hole after the records
    const Session session = RunScript(root, "", {"--frames", "3"});
    EXPECT_EQ(session.run.exitCode, 0);
    EXPECT_EQ(Crcs(session.trace), Crcs(c.withheld ? none.trace : played.trace)) << session.run.err;
    const std::string said = "vornsel.idx is " + std::to_string(c.indexBytes) + " bytes, more than the 1 MiB";
    // Checks both directions: the message must appear for 1048577 bytes and must not for 1048576.
    EXPECT_EQ(session.run.err.find(said) != std::string::npos, c.withheld) << session.run.err;
  }
}

// The other tests look for a text among the errors and would not notice a needless one. This one
// asks for complete silence when nothing is wrong.
TEST(Pack, ASoundPackGoesWithoutAWord) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "1"});
  ASSERT_EQ(session.run.exitCode, 0);
  EXPECT_EQ(session.run.err, "");
}

}  // namespace
}  // namespace e2e
