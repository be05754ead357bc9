// Reads the trace of a headless run back into values: a small JSON reader for its lines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// A JSON value as the trace uses them: numbers (integers), strings, arrays and objects.
struct Json {
  enum class Kind { Null, Number, String, Array, Object, Bool } kind = Kind::Null;
  long long number = 0;
  bool boolean = false;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  std::vector<std::string> keyOrder;

  const Json& operator[](const std::string& key) const;
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

// Parses one JSON document; throws std::runtime_error naming the position on bad input.
Json ParseJson(const std::string& text);

struct TraceFrame {
  int frame = 0;
  int ran = 0;
  int screen = 0;
  int state = 0;
  int level = 0;
  int flips = 0;
  int playFrames = 0;
  int seconds = 0;
  int selector[5] = {0, 0, 0, 0, 0};
  int listTop = 0;
  std::vector<std::string> board;  // 8 rows of 8 '0'/'1', top to bottom
  std::vector<std::string> sounds;
  int quit = 0;
  std::string crc;
  std::vector<std::string> keys;  // in the order the line gave them

  bool Cell(int x, int y) const { return board.at(y).at(x) == '1'; }
  bool BoardAllOff() const;
};

struct Trace {
  std::vector<TraceFrame> frames;  // frames[i] is frame i + 1
  std::string end;                 // "quit", "frames" or "closed"; empty if the line is missing
  int endFrames = -1;
  bool endIsLast = false;          // the end line was the last line

  const TraceFrame& Frame(int number) const;  // by frame number, from 1
};

// Throws std::runtime_error naming the line on anything that is not a well-formed trace.
Trace ParseTrace(const std::string& text);

}  // namespace e2e
