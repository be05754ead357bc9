/*
 * Converts between the level text and the game's level table. Reading goes from ReadLevelSource
 * through ParseLevelSource, which checks the shape of each line, to BuildLevelTable, which checks
 * the order of the levels and solves every board to confirm its recorded flip count. Formatting
 * runs the other way and takes the count from the same solver, so a level written by FormatLevel
 * carries the count the build expects. Faults are thrown as SourceError, with the file name and,
 * where one line is at fault, its number.
 */
#include "tools/levels/level_source.h"

#include <sstream>

#include "tools/common/read_file.h"

namespace rz::levels {
namespace {

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& message) {
  throw SourceError(fileName + ":" + std::to_string(line) + ": " + message);
}

// A plain decimal number, nothing else; nullopt for anything else or a value past `limit`.
std::optional<int> ParseNumber(const std::string& token, int limit) {
  // Three digits are enough for every limit used here and keep value far from overflow. Leading
  // zeros pass, so "007" is 7.
  if (token.empty() || token.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

// Also drops the carriage return that getline leaves on lines ending in CRLF.
std::string TrimRight(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  return line;
}

bool IsRow(const std::string& line) {
  if (line.size() != std::size_t(kBoardSide)) return false;
  for (char c : line) {
    if (c != '#' && c != '.') return false;
  }
  return true;
}

SourceLevel ParseHeader(const std::string& line, const std::string& fileName, int lineNumber) {
  std::istringstream words(line);
  std::vector<std::string> tokens;
  for (std::string token; words >> token;)
    tokens.push_back(token);
  // Splitting on whitespace lets a header be indented or spaced freely, but an extra word changes
  // the token count and is refused.
  const bool shaped = (tokens.size() == 4 && tokens[0] == "level" && tokens[2] == "flips") ||
                      (tokens.size() == 3 && tokens[0] == "level" && tokens[2] == "unsolvable");
  if (!shaped) {
    // A ninth row under a level lands here, since only eight are taken after a header; it gets a
    // message of its own.
    if (IsRow(line)) Fail(fileName, lineNumber, "board row outside a level (a level has 8 rows)");
    Fail(fileName, lineNumber, "expected a level header 'level N flips K' or 'level N unsolvable'");
  }
  SourceLevel level;
  level.line = lineNumber;
  const std::optional<int> index = ParseNumber(tokens[1], LevelCount - 1);
  if (!index) Fail(fileName, lineNumber, "level number '" + tokens[1] + "' is not 0 to 99");
  level.index = *index;
  if (tokens.size() == 4) {
    // The three-word form skips this and leaves flips unset, which BuildLevelTable reads as
    // recorded unsolvable.
    level.flips = ParseNumber(tokens[3], kCellCount);
    if (!level.flips) Fail(fileName, lineNumber, "flip count '" + tokens[3] + "' is not 0 to 64");
  }
  return level;
}

}  // namespace

std::vector<SourceLevel> ParseLevelSource(const std::string& text, const std::string& fileName) {
  std::vector<SourceLevel> levels;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  int rowsLeft = 0;  // rows still due for the last header
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string line = TrimRight(raw);
    // While rows are due, every line must be one: a blank line or a comment between rows is an
    // error, not skipped.
    if (rowsLeft > 0) {
      if (!IsRow(line)) {
        Fail(fileName, lineNumber,
             "level " + std::to_string(levels.back().index) + " row " +
                 std::to_string(kBoardSide - rowsLeft + 1) +
                 ": expected 8 cells of '#' (on) or '.' (off)");
      }
      // rowsLeft counts down from 8, so the first row gets y 0 and the last, with rowsLeft 1, gets
      // y 7.
      const int y = kBoardSide - rowsLeft;
      for (int x = 0; x < kBoardSide; ++x) {
        if (line[std::size_t(x)] == '#') levels.back().board |= CellMask(x, y);
      }
      --rowsLeft;
      continue;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    levels.push_back(ParseHeader(line, fileName, lineNumber));
    rowsLeft = kBoardSide;
  }
  // The text may end in the middle of a board, which the loop cannot notice. With rowsLeft 3 the
  // message says 5 of 8 rows.
  if (rowsLeft > 0) {
    Fail(fileName, lineNumber,
         "level " + std::to_string(levels.back().index) + " ends after " +
             std::to_string(kBoardSide - rowsLeft) + " of 8 rows");
  }
  return levels;
}

std::vector<SourceLevel> ReadLevelSource(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = tools::ReadWholeFile(path, tools::kMaxTextBytes);
  } catch (const std::runtime_error& error) {
    // Rethrown as SourceError, so a file that cannot be read reaches the caller as the same type
    // as a malformed one.
    throw SourceError(error.what());
  }
  return ParseLevelSource(std::string(bytes.begin(), bytes.end()), path.string());
}

LevelTable BuildLevelTable(const std::vector<SourceLevel>& levels, const std::string& fileName) {
  LevelTable table{};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const SourceLevel& level = levels[i];
    // Comparing with the position catches gaps, repeats and wrong order at once. As parsed numbers
    // stop at 99, a 101st level also fails here, before anything is stored for it.
    if (level.index != int(i)) {
      Fail(fileName, level.line,
           "expected level " + std::to_string(i) + ", found level " + std::to_string(level.index) +
               " (levels run 0 to 99 in order, each once)");
    }
    const std::optional<FlipSet> solution = SolveFewest(level.board);
    const std::string name = "level " + std::to_string(level.index);
    if (level.flips && !solution) {
      Fail(fileName, level.line,
           name + " records " + std::to_string(*level.flips) + " flips, but it cannot be solved");
    }
    if (!level.flips && solution) {
      Fail(fileName, level.line,
           name + " is recorded unsolvable, but its fewest-flip solution takes " +
               std::to_string(CountCells(*solution)) + " flips");
    }
    // The two checks above leave flips and solution either both set or both unset, so solution can
    // be dereferenced here.
    if (level.flips && CountCells(*solution) != *level.flips) {
      Fail(fileName, level.line,
           name + " records " + std::to_string(*level.flips) +
               " flips, but its fewest-flip solution takes " +
               std::to_string(CountCells(*solution)));
    }
    StoreLevel(table, level.index, level.board);
  }
  // For parsed levels only too few can get this far, for example 99 in correct order.
  if (levels.size() != std::size_t(LevelCount)) {
    throw SourceError(fileName + ": holds " + std::to_string(levels.size()) + " levels, expected " +
                      std::to_string(LevelCount) + " (levels 0 to 99)");
  }
  return table;
}

std::string FormatLevelHeader(int index, const std::optional<FlipSet>& solution) {
  std::string text = "level " + std::to_string(index);
  // Tests whether a solution exists, not its value: a solution with no flips in it still gives
  // "flips 0".
  return text + (solution ? " flips " + std::to_string(CountCells(*solution))
                          : std::string(" unsolvable"));
}

// Writes y 0 first, the order in which ParseLevelSource assigns rows, so the text reads back as
// the same board.
std::string FormatBoardRows(Board board) {
  std::string text;
  for (int y = 0; y < kBoardSide; ++y) {
    for (int x = 0; x < kBoardSide; ++x)
      text += CellOn(board, x, y) ? '#' : '.';
    text += '\n';
  }
  return text;
}

std::string FormatLevel(int index, Board board) {
  return FormatLevelHeader(index, SolveFewest(board)) + "\n" + FormatBoardRows(board);
}

}  // namespace rz::levels
