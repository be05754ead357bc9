#include "platform/sdl/message_box.h"

#include <algorithm>
#include <vector>

namespace platform::sdl {

namespace {

// One line of text (no line breaks in it), wrapped. An indented line keeps its indent on the
// lines it wraps to.
void WrapLine(const std::string& line, size_t columns, std::string* out) {
  const size_t spaces = line.find_first_not_of(' ');
  const std::string pad(spaces == std::string::npos ? 0 : std::min(spaces, columns / 2), ' ');
  const size_t room = columns - pad.size();
  std::vector<std::string> lines;
  std::string current;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = std::min(line.find(' ', start), line.size());
    std::string word = line.substr(start, end - start);
    start = end + 1;
    while (!word.empty()) {
      const size_t gap = current.empty() ? 0 : 1;
      if (current.size() + gap + word.size() <= room) {
        current += std::string(gap, ' ') + word;
        break;
      }
      if (!current.empty()) {
        lines.push_back(current);
        current.clear();
        continue;
      }
      // A word longer than a line (a long path) is cut, after a '/' in its second half if any.
      size_t cut = word.rfind('/', room - 1);
      cut = cut != std::string::npos && cut + 1 >= room / 2 ? cut + 1 : room;
      lines.push_back(word.substr(0, cut));
      word = word.substr(cut);
    }
  }
  if (!current.empty() || lines.empty()) {
    lines.push_back(current);
  }
  for (const std::string& text : lines) {
    *out += (text.empty() ? std::string() : pad + text) + '\n';
  }
}

}  // namespace

std::string WrapText(const std::string& text, size_t columns) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    WrapLine(text.substr(start, end - start), columns, &out);
    start = end + 1;
  }
  if (!out.empty()) {
    out.pop_back();  // the text's own last line has no line break after it
  }
  return out;
}

std::string MessageBoxText(const std::string& headline, const std::string& details) {
  return WrapText(headline) + (details.empty() ? "" : "\n\n" + WrapText(details));
}

}  // namespace platform::sdl
