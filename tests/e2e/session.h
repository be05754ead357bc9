// End-to-end sessions: the razezade binary run headless on a private copy of the default pack,
// scripts written with a builder that knows the game's timing, and the trace read back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/trace_reader.h"
#include "tests/support/pack_root.h"
#include "tests/support/temp_dir.h"

namespace e2e {

std::string GameBinary();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with these arguments (argv[0] is the program), capturing both outputs.
RunResult RunProgram(const std::vector<std::string>& argv);

// In a forked child with its descriptors set: becomes the program (argv[0]), or exits 127.
[[noreturn]] void ExecArgv(const std::vector<std::string>& argv);

// Starts the program with both outputs to /dev/null and returns at once: the caller waits for it,
// or kills it.
pid_t StartQuietly(const std::vector<std::string>& argv);

struct Session {
  RunResult run;
  Trace trace;
};

// Runs razezade --headless --root ROOT --script (the text) --trace FILE, plus the extra options.
Session RunScript(const GameRoot& root, const std::string& script,
                  const std::vector<std::string>& extra = {});

struct Cell {
  int x;
  int y;
};

// The default pack's solutions, from razezade-levels solve; empty for an unsolvable level.
const std::map<int, std::vector<Cell>>& Solutions();

// The records file's image: 100 records of bestSeconds then bestFlips, int32 little-endian, all
// 999 except the given levels.
std::string RecordsImage(const std::map<int, std::pair<int32_t, int32_t>>& records = {});

// Writes scripts in the game's own timing. The cursor is the next frame to place an event at;
// events placed at frame t reach the handler of frame t + 1. Keys: up down left right a b start.
class ScriptBuilder {
 public:
  // The first title frame is frame 1.
  ScriptBuilder() = default;

  int Cursor() const { return cursor_; }
  // The frame whose handler takes the last Tap or Flip.
  int LastTaken() const { return lastTaken_; }
  ScriptBuilder& At(int frame);
  ScriptBuilder& Wait(int frames);
  ScriptBuilder& Line(const std::string& event);  // "CURSOR event"
  // Down at the cursor, up one frame later: the next handler takes the press. Cursor += 2.
  ScriptBuilder& Tap(const std::string& key);
  // Down and up in one frame: a release for Up or Down (a press of A, B or Start is lost).
  ScriptBuilder& Release(const std::string& key);
  // One cell on the play screen, the next move may start four frames on. Cursor += 4.
  ScriptBuilder& Move(const std::string& direction);
  ScriptBuilder& Flip();

  // Screen-level steps that keep track of the selector and the level list.
  // From the title (its handler at the cursor + 1): B, list moves to put the level in the middle
  // row, B. Play's first frame is then the cursor. Releases of Up and Down made in play move the
  // list on the first level select frame, and are counted in.
  ScriptBuilder& StartLevelFromTitle(int level);
  ScriptBuilder& SelectorTo(int x, int y);
  // Flips the cells in order; LastTaken() is the solving frame.
  ScriptBuilder& FlipCells(const std::vector<Cell>& cells);
  // From play: B to the title. The title's first frame is then the cursor.
  ScriptBuilder& LeaveToTitle();

  int SelectorX() const { return selectorX_; }
  int SelectorY() const { return selectorY_; }
  int ListTop() const { return listTop_; }
  int FirstPlayFrame() const { return firstPlayFrame_; }
  std::string Text() const { return text_; }

 private:
  std::string text_;
  int cursor_ = 1;
  int lastTaken_ = 0;
  int selectorX_ = 0;
  int selectorY_ = 0;
  int listTop_ = 0;
  int firstPlayFrame_ = 0;
  // Releases of Up and Down stay latched until the level select screen takes them.
  bool pendingUp_ = false;
  bool pendingDown_ = false;
};

}  // namespace e2e
