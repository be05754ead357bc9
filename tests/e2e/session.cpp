/*
 * Runs the game binary as a child process on a generated input script and gives back its exit
 * code, captured output and parsed trace. RunScript puts script and trace in a temporary directory
 * and hands the command line to RunProgram, which Solutions also uses to query the level tool.
 * ScriptBuilder produces the script text by simulating the game's frame cursor, selector and level
 * list as events are appended. Its calls must therefore follow the order of play, since each one
 * starts from the state the previous one left.
 */
#include "tests/e2e/session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

std::string GameBinary() { return RZ_GAME_BINARY; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot read");
  std::ostringstream bytes;
  // An empty file inserts no characters and sets failbit on bytes, not on in; str() still returns
  // an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error(path + ": cannot write");
}

bool FileExists(const std::string& path) { return fs::exists(path); }

void ExecArgv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the forked
  // child inherited from its parent.
  _exit(127);
}

pid_t StartQuietly(const std::vector<std::string>& argv) {
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 1);
    dup2(quiet, 2);
    ExecArgv(argv);
  }
  return child;
}

RunResult RunProgram(const std::vector<std::string>& argv) {
  // Output goes to files rather than pipes, so a child that prints a lot cannot block on a full
  // pipe while the parent is waiting. Both files are read before this directory goes out of scope.
  TempDir outputs;
  const std::string outPath = outputs.File("out");
  const std::string errPath = outputs.File("err");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    ExecArgv(argv);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is retried until the child's status has been filled in.
  while (waitpid(child, &status, 0) < 0) {
  }
  RunResult result;
  // A child killed by signal 9 is reported as 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

Session RunScript(const GameRoot& root, const std::string& script,
                  const std::vector<std::string>& extra) {
  TempDir work;
  const std::string scriptPath = work.File("session.script");
  const std::string tracePath = work.File("session.trace");
  WriteFile(scriptPath, script);
  std::vector<std::string> argv = {GameBinary(), "--headless", "--root",  root.Path(),
                                   "--script",   scriptPath,   "--trace", tracePath};
  argv.insert(argv.end(), extra.begin(), extra.end());
  Session session;
  session.run = RunProgram(argv);
  // A run that wrote no trace leaves session.trace default-constructed, so the caller can still
  // inspect the exit code and stderr.
  if (FileExists(tracePath)) session.trace = ParseTrace(ReadFile(tracePath));
  return session;
}

const std::map<int, std::vector<Cell>>& Solutions() {
  // The tool runs once per process, on the first call. If the initializer throws, the static stays
  // uninitialized and the next call tries again.
  static const std::map<int, std::vector<Cell>> solutions = [] {
    RunResult solved = RunProgram({RZ_LEVELS_TOOL, "solve", DefaultPackDirectory()});
    if (solved.exitCode != 0) {
      throw std::runtime_error("razezade-levels solve failed: " + solved.err);
    }
    std::map<int, std::vector<Cell>> found;
    std::istringstream lines(solved.out);
    std::string line;
    while (std::getline(lines, line)) {
      // "level 7 flips 3: 1,2 4,4 6,0", "level 7 flips 0:" or "level 7 unsolvable"
      std::istringstream words(line);
      std::string word;
      int level = -1;
      words >> word >> level >> word;
      if (word != "flips") continue;
      words >> word;  // the count and its colon
      // Indexing creates the entry even when no cells follow, so "flips 0:" gives an empty vector,
      // while an unsolvable level has no key at all.
      std::vector<Cell>& cells = found[level];
      while (words >> word) {
        const size_t comma = word.find(',');
        cells.push_back(Cell{std::stoi(word.substr(0, comma)), std::stoi(word.substr(comma + 1))});
      }
    }
    return found;
  }();
  return solutions;
}

std::string RecordsImage(const std::map<int, std::pair<int32_t, int32_t>>& records) {
  std::string image;
  auto put = [&image](int32_t value) {
    // Converting to unsigned keeps the two's complement bits, so negative records work too: 999
    // becomes E7 03 00 00 and -1000 becomes 18 FC FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) image += static_cast<char>((bits >> shift) & 0xFF);
  };
  // Each level takes 8 bytes, so level 3 starts at offset 24 and the image is 800 bytes long. Keys
  // outside 0 to 99 are ignored.
  for (int level = 0; level < 100; ++level) {
    auto found = records.find(level);
    put(found != records.end() ? found->second.first : 999);
    put(found != records.end() ? found->second.second : 999);
  }
  return image;
}

ScriptBuilder& ScriptBuilder::At(int frame) {
  cursor_ = frame;
  return *this;
}

ScriptBuilder& ScriptBuilder::Wait(int frames) {
  cursor_ += frames;
  return *this;
}

ScriptBuilder& ScriptBuilder::Line(const std::string& event) {
  text_ += std::to_string(cursor_) + " " + event + "\n";
  return *this;
}

// With the cursor at 10, down is written at 10 and up at 11, frame 11 is recorded as the taking
// frame, and the cursor ends at 12.
ScriptBuilder& ScriptBuilder::Tap(const std::string& key) {
  Line("down " + key);
  cursor_ += 1;
  Line("up " + key);
  lastTaken_ = cursor_;
  cursor_ += 1;
  return *this;
}

ScriptBuilder& ScriptBuilder::Release(const std::string& key) {
  Line("down " + key);
  Line("up " + key);
  cursor_ += 1;
  if (key == "up") pendingUp_ = true;
  if (key == "down") pendingDown_ = true;
  return *this;
}

// Held from the next handler, which starts the move; the four steps follow and the last one
// snaps, after which the next move (held from then on) starts in the same frame.
ScriptBuilder& ScriptBuilder::Move(const std::string& direction) {
  Line("down " + direction);
  // Written without Line because the release belongs one frame after the cursor, which itself must
  // jump four frames.
  text_ += std::to_string(cursor_ + 1) + " up " + direction + "\n";
  cursor_ += 4;
  if (direction == "left") selectorX_ -= 1;
  if (direction == "right") selectorX_ += 1;
  if (direction == "up") {
    selectorY_ -= 1;
    pendingUp_ = true;
  }
  if (direction == "down") {
    selectorY_ += 1;
    pendingDown_ = true;
  }
  return *this;
}

ScriptBuilder& ScriptBuilder::Flip() { return Tap("start"); }

ScriptBuilder& ScriptBuilder::StartLevelFromTitle(int level) {
  Tap("b");
  // Mirrors the list's reaction to releases latched during play, up before down, within -2 to 96.
  // At -2 with both pending, up changes nothing and down gives -1.
  if (pendingUp_ && listTop_ > -2) listTop_ -= 1;
  if (pendingDown_ && listTop_ < 96) listTop_ += 1;
  pendingUp_ = pendingDown_ = false;
  const int top = level - 2;
  // Each release is taken by the next level select frame.
  while (listTop_ < top) {
    Release("down");
    listTop_ += 1;
  }
  while (listTop_ > top) {
    Release("up");
    listTop_ -= 1;
  }
  // Release has set these flags again, but the list has already consumed those releases; left set,
  // they would be counted twice at the next level start. For level 3 from a fresh builder, one
  // "down" is released and play begins at frame 6.
  pendingUp_ = pendingDown_ = false;
  Tap("b");
  firstPlayFrame_ = cursor_;
  return *this;
}

// Moves horizontally first, then vertically. The tracked position carries over from one level to
// the next, so the moves start from wherever the selector was left.
ScriptBuilder& ScriptBuilder::SelectorTo(int x, int y) {
  while (selectorX_ < x) Move("right");
  while (selectorX_ > x) Move("left");
  while (selectorY_ < y) Move("down");
  while (selectorY_ > y) Move("up");
  return *this;
}

ScriptBuilder& ScriptBuilder::FlipCells(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    SelectorTo(cell.x, cell.y);
    Flip();
  }
  return *this;
}

ScriptBuilder& ScriptBuilder::LeaveToTitle() { return Tap("b"); }

}  // namespace e2e
