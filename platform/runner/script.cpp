// Parses the input script of a headless run.
#include "platform/runner/script.h"

#include "platform/disk/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/device.h"

namespace runner {

namespace {

// Turns script text into events ordered by frame. LoadScript reads the file and passes its text to
// ParseScript, which gives each line to ParseLine. That checks the words from left to right and
// appends an event only once the whole line has passed. The first bad line ends the parse with its
// name and line number in the message. VirtualKeyFor stands apart from parsing and maps a parsed
// key to the device's code.
struct KeyName {
  const char* name;
  ScriptKey key;
};

constexpr KeyName kKeyNames[] = {
    {"up", ScriptKey::Up},       {"down", ScriptKey::Down}, {"left", ScriptKey::Left},
    {"right", ScriptKey::Right}, {"a", ScriptKey::A},       {"b", ScriptKey::B},
    {"start", ScriptKey::Start},
};

// Splits at any run of spaces or tabs, so no word is empty and a blank line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool ParseFrame(const std::string& word, int* frame) {
  // Nine digits at most keep std::stol in range even where long has 32 bits: 999999999 is below
  // 2147483647.
  if (word.empty() || word.size() > 9) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  long value = std::stol(word);
  // The length test alone would let through 100000001, which also has nine digits.
  if (value > kMaxScriptFrame) return false;
  *frame = static_cast<int>(value);
  return true;
}

// Decimal or 0x hexadecimal, at most 32 bits: the device's wParam.
bool ParseWParam(const std::string& word, WPARAM* value) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at the
  // 'x'.
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::string digits = hex ? word.substr(2) : word;
  // Ten digits are enough for 4294967295. Even ten hexadecimal digits stay below 2^40, so the
  // 64-bit sum below cannot overflow before its range is checked.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t result = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // "0x1F" goes 1, then 1 * 16 + 15 = 31.
    result = result * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  if (result > 0xFFFFFFFFull) return false;
  *value = static_cast<WPARAM>(result);
  return true;
}

bool ParseKey(const std::string& word, ScriptKey* key) {
  // The match is exact and case-sensitive: "up" is found, "Up" is not.
  for (const KeyName& entry : kKeyNames) {
    if (word == entry.name) {
      *key = entry.key;
      return true;
    }
  }
  return false;
}

std::string Where(const std::string& name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

bool ParseLine(const std::string& text, const std::string& name, int line, Script* script,
               std::string* error) {
  // Without a '#', find gives npos and substr keeps the whole line.
  std::string content = text.substr(0, text.find('#'));
  if (!content.empty() && content.back() == '\r') content.pop_back();
  std::vector<std::string> words = Words(content);
  // A blank line or one with only a comment succeeds without adding an event.
  if (words.empty()) return true;

  ScriptEvent event;
  event.line = line;
  if (!ParseFrame(words[0], &event.frame)) {
    *error = Where(name, line) + "expected a frame number from 0 to " +
             std::to_string(kMaxScriptFrame) + ", got '" + words[0] + "'";
    return false;
  }
  if (words.size() < 2) {
    *error = Where(name, line) + "expected an event after the frame number: down KEY, up KEY, " +
             "close or command W";
    return false;
  }
  const std::string& verb = words[1];
  // Counts the frame number and the verb too, so that words[expectedWords] is the first surplus
  // word.
  size_t expectedWords = 0;
  // "up" and "down" are also key names, and only the position tells them apart: "10 down up"
  // presses the Up key at frame 10.
  if (verb == "down" || verb == "up") {
    event.action = verb == "down" ? ScriptAction::KeyDown : ScriptAction::KeyUp;
    // The size is tested first, so words[2] is read only when it exists; the message below makes
    // the same test.
    if (words.size() < 3 || !ParseKey(words[2], &event.key)) {
      *error = Where(name, line) + "'" + verb + "' needs a key: up, down, left, right, a, b or start" +
               (words.size() < 3 ? std::string() : ", got '" + words[2] + "'");
      return false;
    }
    expectedWords = 3;
  } else if (verb == "close") {
    event.action = ScriptAction::Close;
    expectedWords = 2;
  } else if (verb == "command") {
    event.action = ScriptAction::Command;
    if (words.size() < 3 || !ParseWParam(words[2], &event.wParam)) {
      *error = Where(name, line) +
               "'command' needs a wParam from 0 to 4294967295, decimal or 0x hexadecimal" +
               (words.size() < 3 ? std::string() : ", got '" + words[2] + "'");
      return false;
    }
    expectedWords = 3;
  } else {
    *error = Where(name, line) + "unknown event '" + verb +
             "' (expected down, up, close or command)";
    return false;
  }
  // "5 close now" has three words where two are expected, so the message names 'now'.
  if (words.size() > expectedWords) {
    *error = Where(name, line) + "unexpected '" + words[expectedWords] + "' after the event";
    return false;
  }
  script->events.push_back(event);
  return true;
}

}  // namespace

bool ParseScript(const std::string& text, const std::string& name, Script* script,
                 std::string* error) {
  // Events from an earlier parse are dropped. After a failure the script holds the events of the
  // lines before the bad one, not yet sorted.
  script->events.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before parsing and for blank lines too, so numbers in messages match the file from
    // 1.
    ++number;
    if (!ParseLine(line, name, number, script, error)) return false;
  }
  // Lines may come in any order; one frame's events keep the order of the file.
  std::stable_sort(script->events.begin(), script->events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return true;
}

bool LoadScript(const std::string& path, Script* script, std::string* error) {
  std::string text;
  switch (platform::ReadHostFile(path, kMaxScriptBytes, &text, error)) {
    case platform::HostRead::Read:
      return ParseScript(text, path, script, error);
    case platform::HostRead::Missing:
      *error = path + ": cannot read the script: no such file";
      return false;
    case platform::HostRead::Refused:
      break;
  }
  return false;  // *error names the file and what it is
}

WORD VirtualKeyFor(ScriptKey key) {
  const GXKeyList keys = platform::DefaultKeyList();
  // There is no default case: a new ScriptKey needs its own line here, or it ends at the 0 below.
  switch (key) {
    case ScriptKey::Up: return static_cast<WORD>(keys.vkUp);
    case ScriptKey::Down: return static_cast<WORD>(keys.vkDown);
    case ScriptKey::Left: return static_cast<WORD>(keys.vkLeft);
    case ScriptKey::Right: return static_cast<WORD>(keys.vkRight);
    case ScriptKey::A: return static_cast<WORD>(keys.vkA);
    case ScriptKey::B: return static_cast<WORD>(keys.vkB);
    case ScriptKey::Start: return static_cast<WORD>(keys.vkStart);
  }
  return 0;
}

}  // namespace runner
