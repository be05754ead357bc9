// The input script of a headless run: one event per line, fed to the game by frame number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace runner {

enum class ScriptKey { Up, Down, Left, Right, A, B, Start };

enum class ScriptAction { KeyDown, KeyUp, Close, Command };

struct ScriptEvent {
  int frame = 0;
  int line = 0;  // 1-based line in the script file
  ScriptAction action = ScriptAction::Close;
  ScriptKey key = ScriptKey::Up;  // KeyDown, KeyUp
  WPARAM wParam = 0;              // Command
};

// A script is text of a few bytes a frame: 64 MiB is far more than any run needs.
constexpr size_t kMaxScriptBytes = size_t{64} << 20;

// Frame numbers are bounded so that a run's length always fits in an int.
constexpr int kMaxScriptFrame = 100000000;

// Events sorted by frame; the events of one frame keep their file order.
struct Script {
  std::vector<ScriptEvent> events;
  int LastFrame() const { return events.empty() ? -1 : events.back().frame; }
};

// Reads and checks a script. On failure returns false with "FILE:LINE: what is wrong" (or
// "FILE: ..." when the file cannot be read) in *error.
bool LoadScript(const std::string& path, Script* script, std::string* error);
// The same for script text already in memory; name stands for the file in messages.
bool ParseScript(const std::string& text, const std::string& name, Script* script,
                 std::string* error);

// The virtual key code the device's default key list gives the key.
WORD VirtualKeyFor(ScriptKey key);

}  // namespace runner
