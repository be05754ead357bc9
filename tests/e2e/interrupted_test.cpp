// Runs cut off or crossed: a pack build killed at each call it makes, the output folder swapped
// under a build, the temporaries a killed run leaves, outputs whose reader left. The pack is
// always the old pair or the new one, never the one file beside the other's partner, and what a
// killed run left is cleared by the next.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/pack_root.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStrace = "/usr/bin/strace";

bool HaveStrace() { return access(kStrace, X_OK) == 0; }

// A sanitizer build's leak check cannot run under a tracer: it is left out of the traced runs.
void WithoutLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string all = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", all.c_str(), 1);
}

#define NEED_STRACE()                                                                 \
  do {                                                                                \
    if (!HaveStrace()) {                                                              \
      if (std::getenv("RZ_REQUIRE_TOOLS")) FAIL() << "strace is not installed";       \
      GTEST_SKIP() << "strace is not installed; ./test installs it and runs this test"; \
    }                                                                                 \
    WithoutLeakCheck();                                                               \
  } while (0)

struct Pair {
  std::string index;
  std::string data;
  bool operator==(const Pair& other) const { return index == other.index && data == other.data; }
};

Pair PairIn(const std::string& folder) {
  return {ReadFile(folder + "/vornsel.idx"), ReadFile(folder + "/vornsel.dat")};
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

const std::set<std::string> kJustThePack = {"vornsel.dat", "vornsel.idx"};

// Two packs of the default pack's entries, in two orders: both verify, no byte of either index
// or data file matches its place in the other, and neither needs encoding to build.
class TwoPacks : public TempDir {
 public:
  TwoPacks() {
    const RunResult listed = RunProgram({RZ_PACK_TOOL, "list", DefaultPackDirectory()});
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(' ')));
    std::string forward;
    std::string backward;
    for (const std::string& name : names) {
      RunProgram({RZ_PACK_TOOL, "extract", DefaultPackDirectory(), name, File("src-" + name)});
      forward += name + " src-" + name + "\n";
      backward = name + " src-" + name + "\n" + backward;
    }
    WriteFile(File("a.manifest"), forward);
    WriteFile(File("b.manifest"), backward);
    fs::create_directories(File("made"));
    for (const char* which : {"a", "b"}) {
      const std::string out = File(std::string("made/") + which);
      RunProgram({RZ_PACK_TOOL, "build", File(std::string(which) + ".manifest"), out});
      (which[0] == 'a' ? a : b) = PairIn(out);
    }
  }
  std::string Manifest(const Pair& pack) const {
    return File(pack == a ? "a.manifest" : "b.manifest");
  }
  const Pair& Other(const Pair& pack) const { return pack == a ? b : a; }

  Pair a;
  Pair b;
};

TEST(Interrupted, APackBuildKilledAtAnyCallLeavesTheOldPackOrTheNew) {
  NEED_STRACE();
  TwoPacks packs;
  ASSERT_NE(packs.a.index.size(), 0u);
  ASSERT_FALSE(packs.a == packs.b);
  const std::string graph = packs.File("Graph");
  ASSERT_EQ(RunProgram({RZ_PACK_TOOL, "build", packs.Manifest(packs.a), graph}).exitCode, 0);
  int kills = 0;
  int halfDone = 0;
  for (const char* call : {"openat", "write", "fsync", "fchmod", "flock", "linkat", "renameat",
                           "unlinkat", "getdents64", "close"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(call) + " #" + std::to_string(n));
      const Pair before = PairIn(graph);
      const Pair& after = packs.Other(before);
      const RunResult build =
          RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "-e",
                      std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n),
                      RZ_PACK_TOOL, "build", packs.Manifest(after), graph});
      if (build.exitCode == 0) {
        EXPECT_EQ(PairIn(graph), after);
        break;  // the build made fewer such calls than n
      }
      ASSERT_EQ(build.exitCode, 128 + SIGKILL) << build.err;
      ++kills;
      halfDone += fs::exists(graph + "/vornsel.switch") ? 1 : 0;
      // The next run finds what the killed one left, finishes or drops it, and checks the pack.
      const RunResult verify = RunProgram({RZ_PACK_TOOL, "verify", graph});
      EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
      const Pair now = PairIn(graph);
      EXPECT_TRUE(now == before || now == after) << "a torn pack";
      EXPECT_EQ(NamesIn(graph), kJustThePack);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(kills, 100);
  EXPECT_GT(halfDone, 0) << "no kill fell between the two renames";
}

// The host's own check before the game starts finishes a switch a killed build left half done:
// the game starts on the new pair, and says nothing of a damaged pack.
TEST(Interrupted, TheGamesPackCheckFinishesAHalfDoneSwitch) {
  NEED_STRACE();
  TwoPacks packs;
  GameRoot root;
  ASSERT_EQ(RunProgram({RZ_PACK_TOOL, "build", packs.Manifest(packs.a), root.Graph()}).exitCode, 0);
  // The renames: the switch's record, the index, the data file. Cut off before the third.
  const RunResult build =
      RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat:signal=KILL:when=3",
                  RZ_PACK_TOOL, "build", packs.Manifest(packs.b), root.Graph()});
  ASSERT_EQ(build.exitCode, 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(root.Graph() + "/vornsel.switch"));
  EXPECT_EQ(ReadFile(root.Graph() + "/vornsel.idx"), packs.b.index) << "the index went first";
  EXPECT_EQ(ReadFile(root.Graph() + "/vornsel.dat"), packs.a.data);
  const RunResult game =
      RunProgram({GameBinary(), "--headless", "--root", root.Path(), "--frames", "3"});
  EXPECT_EQ(game.exitCode, 0) << game.err;
  EXPECT_EQ(game.err.find("damaged"), std::string::npos) << game.err;
  EXPECT_NE(game.err.find("now finished"), std::string::npos) << game.err;
  EXPECT_EQ(PairIn(root.Graph()), packs.b);
  std::set<std::string> left = NamesIn(root.Graph());
  left.erase("KQhighscore.dat");
  EXPECT_EQ(left, kJustThePack);
}

// The output folder swapped with another by one rename, again and again, while builds run: every
// build lands whole in one of the two, which then holds one pack or the other, never a mix, and
// nothing strays.
TEST(Interrupted, AFolderSwappedDuringBuildsNeverGetsAMixedPack) {
  TwoPacks packs;
  const std::string one = packs.File("one");
  const std::string two = packs.File("two");
  ASSERT_EQ(RunProgram({RZ_PACK_TOOL, "build", packs.Manifest(packs.a), one}).exitCode, 0);
  ASSERT_EQ(RunProgram({RZ_PACK_TOOL, "build", packs.Manifest(packs.a), two}).exitCode, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (syscall(SYS_renameat2, AT_FDCWD, one.c_str(), AT_FDCWD, two.c_str(), RENAME_EXCHANGE) ==
          0)
        ++swaps;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  constexpr int kBuilds = 40;
  for (int i = 0; i < kBuilds; ++i) {
    const Pair& next = i % 2 == 0 ? packs.b : packs.a;
    const RunResult build = RunProgram({RZ_PACK_TOOL, "build", packs.Manifest(next), one});
    EXPECT_EQ(build.exitCode, 0) << build.err;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), kBuilds);
  for (const std::string& folder : {one, two}) {
    SCOPED_TRACE(folder);
    const Pair pack = PairIn(folder);
    EXPECT_TRUE(pack == packs.a || pack == packs.b) << "a mixed pack";
    EXPECT_EQ(NamesIn(folder), kJustThePack);
  }
}

// A run killed while it writes leaves its temporary; the next run that writes the same output
// removes it, and leaves the temporary of a run still writing.
TEST(Interrupted, ALaterRunRemovesTheTemporariesOfAKilledOneOnly) {
  GameRoot root;
  TempDir out;
  const std::string trace = out.File("session.trace");
  // Killed once its trace's temporary is there: a run far too long to end first.
  const std::vector<std::string> argv = {GameBinary(), "--headless", "--root",  root.Path(),
                                         "--frames",   "1000000",    "--trace", trace};
  const pid_t run = StartQuietly(argv);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (NamesIn(out.Path()).empty() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(run, SIGKILL);
  waitpid(run, nullptr, 0);
  std::set<std::string> left = NamesIn(out.Path());
  ASSERT_EQ(left.size(), 1u);
  const std::string leftover = *left.begin();
  EXPECT_EQ(leftover.rfind("session.trace.tmp-", 0), 0u) << leftover;
  // A writer still at work on the same output: its temporary is held.
  const std::string held = out.File("session.trace.tmp-Live00");
  const int heldFd = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(flock(heldFd, LOCK_EX), 0);
  // The test itself holds the lock, and a lock is shared with children: hold it in a child.
  const pid_t holder = fork();
  if (holder == 0) {
    pause();
    _exit(0);
  }
  close(heldFd);
  const RunResult next =
      RunProgram({GameBinary(), "--headless", "--root", root.Path(), "--frames", "4", "--trace",
                  trace});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(NamesIn(out.Path()), (std::set<std::string>{"session.trace", "session.trace.tmp-Live00"}));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// Standard output a pipe whose reader is gone: the trace, a screenshot or a tool's output cannot be
// written, and the program says so and ends with 1 rather than dying of the signal.
TEST(Interrupted, AnOutputWhoseReaderLeftIsSaidAndExitsOne) {
  GameRoot root;
  const std::vector<std::string> game = {GameBinary(), "--headless", "--root", root.Path(),
                                         "--frames", "4"};
  auto with = [](std::vector<std::string> argv, const std::vector<std::string>& more) {
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  const struct {
    const char* what;
    std::vector<std::string> argv;
    const char* said;
  } cases[] = {
      {"the trace", with(game, {"--trace", "-"}), "write failed: Broken pipe"},
      {"a screenshot", with(game, {"--screenshot", "2:-"}), "cannot write the screenshot"},
      {"a pack's list", {RZ_PACK_TOOL, "list", root.Graph()}, "standard output: write failed"},
      {"the levels' solutions", {RZ_LEVELS_TOOL, "solve", root.Graph()},
       "standard output: write failed"},
      {"an extracted entry", {RZ_PACK_TOOL, "extract", root.Graph(), "front.tga", "-"},
       "write failed: Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);  // the reader has left before the first byte
    TempDir outputs;
    const pid_t child = fork();
    if (child == 0) {
      const int err = open(outputs.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(pipeFds[1], 1);
      dup2(err, 2);
      ExecArgv(c.argv);
    }
    close(pipeFds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadFile(outputs.File("err")).find(c.said), std::string::npos)
        << ReadFile(outputs.File("err"));
  }
}

// The index replaced by 8 GiB of zeros after the host's check, before the game opens it: the game
// reads it no further than the size the check allows, so the run goes on at once. strace holds the
// game's own open of the index back (the fifth openat2: the check's two, its two folders, then
// the game's) while the test puts the large file in place.
TEST(Interrupted, AnIndexReplacedAfterTheCheckIsReadNoFurtherThanTheLimit) {
  NEED_STRACE();
  GameRoot root;
  TempDir work;
  const std::string log = work.File("strace.log");
  const std::string huge = root.Graph() + "/huge.idx";
  const int hugeFd = open(huge.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(hugeFd, 0);
  ASSERT_EQ(ftruncate(hugeFd, off_t{8} << 30), 0) << "no room for a sparse 8 GiB file";
  close(hugeFd);
  const std::vector<std::string> argv = {
      kStrace, "-f", "-qq", "-o", log, "-e", "trace=openat2", "-e",
      "inject=openat2:delay_enter=1500000:when=5", GameBinary(), "--headless", "--root",
      root.Path(), "--frames", "3"};
  const pid_t child = StartQuietly(argv);
  // Four calls done, the fifth held: the check is over.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto linesOf = [&] {
    const std::string text = FileExists(log) ? ReadFile(log) : std::string();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  while (linesOf() < 4 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(rename(huge.c_str(), (root.Graph() + "/vornsel.idx").c_str()), 0);
  // Far beyond a run of three frames; the whole index read for each lookup takes minutes.
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 60000 && !ended; waited += 10) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the run stalled on the replaced index";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream lines(ReadFile(log));
  std::string line;
  for (int i = 0; i < 5; ++i) std::getline(lines, line);
  EXPECT_NE(line.find("\"Graph/vornsel.idx\""), std::string::npos)
      << "the held call was not the game's open of the index: " << line;
}

}  // namespace
}  // namespace e2e
