/*
 * Turns the text of a trace, one JSON object a line, into a Trace. ParseTrace splits the text and
 * gives each non-empty line to ParseJson, whose Reader walks it once by recursive descent, its
 * methods sharing one cursor. The resulting Json becomes either a TraceFrame or the closing end
 * record. Failures travel as exceptions from wherever they arise up to ParseTrace, which adds the
 * line number.
 */
#include "tests/e2e/trace_reader.h"

#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  Json Document() {
    Json value = Value();
    // Value stops right after its last character, so trailing blanks must be skipped before the
    // end check.
    Space();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON at " + std::to_string(at_) + ": " + what);
  }

  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                  text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Skips blanks even when it returns false, so the cursor may move without c being consumed.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') {
        ++at_;
        if (at_ >= text_.size()) Fail("unfinished escape");
        const char c = text_[at_];
        // Only n and t are translated; another escaped character stands for itself, which is how a
        // quote or backslash gets into the text.
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        out += text_[at_];
      }
      ++at_;
    }
    // The loop ends at a closing quote or at the end of the text; only the first is a finished
    // string.
    if (at_ >= text_.size()) Fail("unfinished string");
    ++at_;
    return out;
  }

  Json Value() {
    Space();
    if (at_ >= text_.size()) Fail("missing value");
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::Object;
      // The empty object is handled here because the loop demands a key each time round; for the
      // same reason {"a":1,} fails.
      if (Take('}')) return value;
      do {
        Space();
        std::string key = String();
        Expect(':');
        // Refusing duplicates keeps keyOrder and fields in step, each key once in both.
        if (value.fields.count(key)) Fail("key '" + key + "' twice");
        value.keyOrder.push_back(key);
        value.fields[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::Array;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = Json::Kind::Number;
      size_t used = 0;
      // stoll reports how many characters it used: for "-12,3" that is 3, leaving the cursor on
      // the comma. In "1.5" it stops at the dot, which the caller then rejects.
      value.number = std::stoll(text_.substr(at_), &used);
      at_ += used;
    } else if (text_.compare(at_, 4, "true") == 0 || text_.compare(at_, 5, "false") == 0) {
      value.kind = Json::Kind::Bool;
      value.boolean = text_[at_] == 't';
      at_ += value.boolean ? 4 : 5;
    } else if (text_.compare(at_, 4, "null") == 0) {
      // The kind is already Null by default, so only the cursor moves.
      at_ += 4;
    } else {
      Fail("unexpected character");
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
};

int Int(const Json& value, const std::string& key) {
  const Json& field = value[key];
  if (field.kind != Json::Kind::Number) throw std::runtime_error("'" + key + "' is not a number");
  return static_cast<int>(field.number);
}

std::vector<std::string> Strings(const Json& value, const std::string& key) {
  const Json& field = value[key];
  if (field.kind != Json::Kind::Array) throw std::runtime_error("'" + key + "' is not an array");
  std::vector<std::string> out;
  for (const Json& item : field.items) {
    if (item.kind != Json::Kind::String) throw std::runtime_error("'" + key + "' holds a non-string");
    out.push_back(item.text);
  }
  return out;
}

TraceFrame FrameFrom(const Json& line) {
  TraceFrame frame;
  frame.keys = line.keyOrder;
  frame.frame = Int(line, "frame");
  frame.ran = Int(line, "ran");
  frame.screen = Int(line, "screen");
  frame.state = Int(line, "state");
  frame.level = Int(line, "level");
  frame.flips = Int(line, "flips");
  frame.playFrames = Int(line, "playFrames");
  frame.seconds = Int(line, "seconds");
  const Json& selector = line["selector"];
  // The size is checked first because the loop below indexes five items.
  if (selector.kind != Json::Kind::Array || selector.items.size() != 5) {
    throw std::runtime_error("'selector' is not an array of 5");
  }
  for (int i = 0; i < 5; ++i) frame.selector[i] = static_cast<int>(selector.items[i].number);
  frame.listTop = Int(line, "listTop");
  frame.board = Strings(line, "board");
  frame.sounds = Strings(line, "sounds");
  frame.quit = Int(line, "quit");
  if (line["crc"].kind != Json::Kind::String) throw std::runtime_error("'crc' is not a string");
  frame.crc = line["crc"].text;
  return frame;
}

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  // The map's own operator[] would insert a missing key and cannot be called on a const map.
  auto found = fields.find(key);
  if (found == fields.end()) throw std::runtime_error("missing key '" + key + "'");
  return found->second;
}

Json ParseJson(const std::string& text) { return Reader(text).Document(); }

bool TraceFrame::BoardAllOff() const {
  for (const std::string& row : board) {
    if (row.find('1') != std::string::npos) return false;
  }
  return true;
}

const TraceFrame& Trace::Frame(int number) const {
  // Frame 1 is frames[0], so 0 is out of range, and an empty trace has no valid number.
  if (number < 1 || number > static_cast<int>(frames.size())) {
    throw std::out_of_range("the trace has no frame " + std::to_string(number) + " (it has " +
                            std::to_string(frames.size()) + ")");
  }
  return frames[static_cast<size_t>(number - 1)];
}

Trace ParseTrace(const std::string& text) {
  Trace trace;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines count too, so the number in an error matches the line in the text.
    ++number;
    if (line.empty()) continue;
    try {
      if (!trace.end.empty()) throw std::runtime_error("a line after the end line");
      Json value = ParseJson(line);
      if (value.Has("end")) {
        trace.end = value["end"].text;
        trace.endFrames = Int(value, "frames");
        trace.endIsLast = true;
        // Both "end" and "frames" were found above, so a size of 2 means there is nothing else.
        if (value.fields.size() != 2) throw std::runtime_error("the end line has other keys");
      } else {
        trace.frames.push_back(FrameFrom(value));
      }
    } catch (const std::exception& error) {
      // Catching std::exception also covers what stoll throws, so those errors get a line number
      // as well.
      throw std::runtime_error("trace line " + std::to_string(number) + ": " + error.what());
    }
  }
  return trace;
}

}  // namespace e2e
