// Every file the tools and the headless runner write, with something already standing where they
// write: a link to a victim, a dangling link, a FIFO, a character device or a folder, at each name
// a temporary was once made under and at each output itself. After each run the victim holds its
// bytes, the node is still there as it was, the run ended well within its bound, and a refusal
// names the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/pack_root.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kBoundSeconds = 60;  // far beyond any honest run, even on a loaded machine
const std::string kVictim = "the victim's own bytes\n";

struct Timed {
  RunResult run;
  bool killed = false;
  double seconds = 0;
};

// The program with its input closed and a watchdog: a run that hangs is killed and said to be.
Timed RunBounded(const std::vector<std::string>& argv) {
  TempDir outputs;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outputs.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(outputs.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecArgv(argv);
  }
  Timed timed;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kBoundSeconds)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      timed.killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  timed.run.out = ReadFile(outputs.File("out"));
  timed.run.err = ReadFile(outputs.File("err"));
  return timed;
}

enum class Node { Link, Dangling, Fifo, Device, Folder };

const char* NodeName(Node node) {
  switch (node) {
    case Node::Link:
      return "a link to the victim";
    case Node::Dangling:
      return "a dangling link";
    case Node::Fifo:
      return "a FIFO";
    case Node::Device:
      return "a character device";
    case Node::Folder:
      return "a folder";
  }
  return "?";
}

// Where the test stands: the victim, the folder the commands write into, the pack tool's inputs.
class Work : public TempDir {
 public:
  Work() {
    WriteFile(Victim(), kVictim);
    fs::create_directories(Out());
    WriteFile(File("table.bin"), std::string(6400, '\x01'));
    WriteFile(File("pack.manifest"), "levels.dat table.bin\n");
  }
  std::string Victim() const { return File("victim"); }
  std::string Ghost() const { return File("ghost"); }  // where the dangling link points
  std::string Out() const { return File("out"); }
};

// /dev/full: every write to it fails, so a stream that is written shows it.
bool MakeNode(Node node, const std::string& path, const Work& work) {
  switch (node) {
    case Node::Link:
      return symlink(work.Victim().c_str(), path.c_str()) == 0;
    case Node::Dangling:
      return symlink(work.Ghost().c_str(), path.c_str()) == 0;
    case Node::Fifo:
      return mkfifo(path.c_str(), 0600) == 0;
    case Node::Device:
      return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    case Node::Folder:
      return fs::create_directories(path + "/inside") && (WriteFile(path + "/inside/f", "f"), true);
  }
  return false;
}

// The node as it was made: the same kind, a link to the same place, a folder with its file.
std::string NodeChanged(Node node, const std::string& path, const Work& work) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return path + " is gone";
  switch (node) {
    case Node::Link:
    case Node::Dangling:
      if (!S_ISLNK(info.st_mode)) return path + " is no longer a link";
      return fs::read_symlink(path) == (node == Node::Link ? work.Victim() : work.Ghost())
                 ? ""
                 : path + " points elsewhere";
    case Node::Fifo:
      return S_ISFIFO(info.st_mode) ? "" : path + " is no longer a FIFO";
    case Node::Device:
      return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 7)
                 ? ""
                 : path + " is no longer the device";
    case Node::Folder:
      return S_ISDIR(info.st_mode) && ReadFile(path + "/inside/f") == "f" ? ""
                                                                          : path + " lost its file";
  }
  return "";
}

struct Command {
  const char* what;
  std::vector<std::string> (*argv)(const Work& work);
  std::vector<std::string> outputs;      // in work.Out()
  std::vector<std::string> temporaries;  // the names temporaries and copies were once made under
  bool streams;                          // a FIFO or a device is written as a stream
  bool packFirst;                        // a pack stands in out/ before the run
};

std::vector<std::string> PackBuild(const Work& work) {
  return {RZ_PACK_TOOL, "build", work.File("pack.manifest"), work.Out()};
}
std::vector<std::string> PackExtract(const Work& work) {
  return {RZ_PACK_TOOL, "extract", DefaultPackDirectory(), "click.wav", work.Out() + "/click.wav"};
}
std::vector<std::string> PackExtractPng(const Work& work) {
  return {RZ_PACK_TOOL, "extract", DefaultPackDirectory(), "front.tga", work.Out() + "/front.png",
          "--png"};
}
std::vector<std::string> HeadlessTrace(const Work& work) {
  return {GameBinary(), "--headless", "--root",  work.File("game"),
          "--frames",   "2",          "--trace", work.Out() + "/t"};
}
std::vector<std::string> HeadlessScreenshot(const Work& work) {
  return {GameBinary(), "--headless", "--root",       work.File("game"),
          "--frames",   "2",          "--screenshot", "1:" + work.Out() + "/s.png"};
}
std::vector<std::string> LevelsBuild(const Work& work) {
  return {RZ_LEVELS_TOOL, "build", RZ_LEVEL_SOURCE, work.Out() + "/levels.dat"};
}

const Command kCommands[] = {
    {"razezade-pack build",
     PackBuild,
     {"vornsel.idx", "vornsel.dat"},
     {"vornsel.idx.tmp", "vornsel.dat.tmp", "vornsel.idx.old"},
     false,
     true},
    {"razezade-pack extract", PackExtract, {"click.wav"}, {"click.wav.tmp"}, true, false},
    {"razezade-pack extract --png", PackExtractPng, {"front.png"}, {"front.png.tmp"}, true, false},
    {"razezade --trace", HeadlessTrace, {"t"}, {"t.tmp"}, true, false},
    {"razezade --screenshot", HeadlessScreenshot, {"s.png"}, {"s.png.tmp"}, true, false},
    {"razezade-levels build", LevelsBuild, {"levels.dat"}, {"levels.dat.tmp"}, false, false},
};

// Temporaries or copies of ours left in the folder.
std::string LeftOver(const std::string& folder) {
  std::string left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find(".old-") != std::string::npos)
      left += name + " ";
  }
  return left;
}

// One row: the node at `name` in out/, the command run, everything checked.
void CheckRow(const Command& command, Node node, const std::string& name, bool atOutput) {
  SCOPED_TRACE(std::string(command.what) + ", " + NodeName(node) + " at " + name);
  Work work;
  ASSERT_TRUE(MakeGameRoot(work.File("game")));
  if (command.packFirst) {
    ASSERT_EQ(RunBounded(PackBuild(work)).run.exitCode, 0);
  }
  const std::string path = work.Out() + "/" + name;
  fs::remove(path);
  ASSERT_TRUE(MakeNode(node, path, work)) << path << ": " << std::strerror(errno);
  const Timed timed = RunBounded(command.argv(work));
  EXPECT_FALSE(timed.killed) << "still running after " << kBoundSeconds << " s";
  EXPECT_EQ(ReadFile(work.Victim()), kVictim);
  EXPECT_FALSE(fs::exists(fs::symlink_status(work.Ghost())))
      << "the dangling link's target was made";
  EXPECT_EQ(NodeChanged(node, path, work), "");
  EXPECT_EQ(LeftOver(work.Out()), "");
  if (!atOutput) {
    // A node under an old temporary name is simply not used: the run writes its output.
    EXPECT_EQ(timed.run.exitCode, 0) << timed.run.err;
    for (const std::string& output : command.outputs) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work.Out() + "/" + output))) << output;
      EXPECT_GT(fs::file_size(work.Out() + "/" + output), 0u) << output;
    }
    return;
  }
  EXPECT_EQ(timed.run.exitCode, 1) << timed.run.err;
  EXPECT_NE(timed.run.err.find(path), std::string::npos) << timed.run.err;
  const bool stream = command.streams && (node == Node::Fifo || node == Node::Device);
  const char* expected = node == Node::Link || node == Node::Dangling ? "is a symbolic link"
                         : node == Node::Folder                       ? "is a directory"
                         : !stream && node == Node::Fifo              ? "is a FIFO"
                         : !stream                                    ? "is a character device"
                         : node == Node::Fifo ? "no reader opened within 1 s"
                                              : "No space left on device";
  EXPECT_NE(timed.run.err.find(expected), std::string::npos) << timed.run.err;
}

TEST(Outputs, ANodeAtATemporaryNameOrAtTheOutputIsNeverFollowedReplacedOrDeleted) {
  for (const Command& command : kCommands) {
    for (Node node : {Node::Link, Node::Dangling, Node::Fifo, Node::Folder}) {
      for (const std::string& name : command.temporaries)
        CheckRow(command, node, name, false);
      for (const std::string& name : command.outputs)
        CheckRow(command, node, name, true);
    }
  }
}

// Device nodes need mknod, which CI has as root; elsewhere the rows are skipped and say so.
TEST(Outputs, ACharacterDeviceIsWrittenAsAStreamOrRefusedAndNeverDeleted) {
  TempDir probe;
  if (mknod(probe.File("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
    GTEST_SKIP() << "mknod is not permitted here (" << std::strerror(errno)
                 << "): device rows skipped";
  for (const Command& command : kCommands) {
    for (const std::string& name : command.temporaries)
      CheckRow(command, Node::Device, name, false);
    for (const std::string& name : command.outputs)
      CheckRow(command, Node::Device, name, true);
  }
}

// A FIFO with a reader takes the whole trace; /dev/stdout and '-' are standard output, which then
// carries nothing else.
TEST(Outputs, StreamsReachAReadFifoAndStandardOutput) {
  Work work;
  ASSERT_TRUE(MakeGameRoot(work.File("game")));
  const std::string fifo = work.Out() + "/t";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;)
      got.append(chunk, size_t(n));
    if (fd >= 0) close(fd);
  });
  const Timed timed = RunBounded(HeadlessTrace(work));
  reader.join();
  EXPECT_EQ(timed.run.exitCode, 0) << timed.run.err;
  EXPECT_EQ(ParseTrace(got).endFrames, 2);
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
  for (const char* out : {"-", "/dev/stdout"}) {
    std::vector<std::string> argv = HeadlessTrace(work);
    argv.back() = out;
    const Timed toStdout = RunBounded(argv);
    EXPECT_EQ(toStdout.run.exitCode, 0) << out << ": " << toStdout.run.err;
    EXPECT_EQ(ParseTrace(toStdout.run.out).endFrames, 2) << out;
  }
  const Timed toFile = RunBounded(PackExtract(work));
  ASSERT_EQ(toFile.run.exitCode, 0) << toFile.run.err;
  for (const char* out : {"-", "/dev/stdout"}) {
    std::vector<std::string> argv = PackExtract(work);
    argv.back() = out;
    const Timed toStdout = RunBounded(argv);
    EXPECT_EQ(toStdout.run.exitCode, 0) << out << ": " << toStdout.run.err;
    EXPECT_EQ(toStdout.run.out, ReadFile(work.Out() + "/click.wav")) << out;
  }
}

}  // namespace
}  // namespace e2e
