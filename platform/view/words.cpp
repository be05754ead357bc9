/*
 * Builds spoken words from game views. The free functions each describe a single view and keep
 * nothing, while Announcer remembers the last view and the last resting cell and speaks of what
 * differs. Sentences about a whole screen come from DescribeScreen, so the label and the speech
 * agree.
 */
#include "platform/view/words.h"

#include "platform/view/screen_text.h"

namespace platform::view {

namespace {

std::string Count(int32_t value, const char* one, const char* many) {
  return std::to_string(value) + " " + (value == 1 ? one : many);
}

bool OnBoard(int column, int row) {
  return column >= 0 && column < kBoardSide && row >= 0 && row < kBoardSide;
}

// The bounds test comes first, so a cell off the board reads "off" and lit is not indexed outside
// its 8 by 8 cells.
const char* State(const GameView& view, int column, int row) {
  return OnBoard(column, row) && view.lit[row][column] ? "on" : "off";
}

// A finished level still shows the play screen, so the outcome is tested as well; otherwise its
// result would be followed by the selector and board.
bool InPlay(const GameView& view) {
  return view.screen == Shown::Play && view.outcome == Outcome::Playing;
}

std::string SelectorWords(const GameView& view) {
  return "Selector on " + CellWords(view, view.selectorColumn, view.selectorRow) + ".";
}

}  // namespace

std::string CellWords(const GameView& view, int column, int row) {
  return "row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ", " +
         State(view, column, row);
}

std::string BoardWords(const GameView& view) {
  std::string words;
  for (int row = 0; row < kBoardSide; ++row) {
    words += (row == 0 ? "row " : "; row ") + std::to_string(row + 1) + ":";
    for (int column = 0; column < kBoardSide; ++column) {
      words += (column == 0 ? " " : ", ") + std::string(State(view, column, row));
    }
  }
  return words;
}

std::string LevelWords(const GameView& view, int level) {
  std::string words = "Level " + std::to_string(level + 1) + ": ";
  // Tested before records is read: a level outside 0 to 99 gets "no record yet" instead of an
  // index past the array.
  const bool known = level >= 0 && level < kMostLevels;
  if (!known || !view.records[level].any) {
    return words + "no record yet";
  }
  const Best& best = view.records[level];
  return words + "best " + Count(best.seconds, "second", "seconds") + ", " +
         Count(best.flips, "flip", "flips");
}

std::string WholeScreenWords(const GameView& view) {
  const std::string label = DescribeScreen(view).label;
  if (!InPlay(view)) {
    return label;
  }
  return label + " " + SelectorWords(view) + " " + BoardWords(view) + ".";
}

std::string Announcer::Next(const GameView& now) {
  const GameView before = last_;
  const bool first = !heard_;
  heard_ = true;
  // The old view is set aside above before this overwrites it, and this happens even when nothing
  // is said, so each call is compared with the one before.
  last_ = now;
  std::string words;
  if (first || now.screen != before.screen) {
    words = DescribeScreen(now).live;
    if (InPlay(now)) {
      words += " " + SelectorWords(now);
    }
  } else if (now.screen == Shown::LevelSelect) {
    if (now.chosenLevel != before.chosenLevel || !(now.chosenBest == before.chosenBest)) {
      words = DescribeScreen(now).live;
    }
  } else if (now.screen == Shown::Play) {
    // A new outcome or level takes the full live text, which covers a flip made in the same step.
    if (now.outcome != before.outcome || now.level != before.level) {
      words = DescribeScreen(now).live;
    } else if (now.outcome == Outcome::Playing) {
      if (now.flips != before.flips) {
        words = Count(now.lightsOn, "light", "lights") + " left, " +
                Count(now.flips, "flip", "flips") + ".";
      }
      // Compared with the last resting cell, not the last view: a cell that changed during the
      // move would be equal in both views by the time the selector rests.
      const bool moved = now.selectorColumn != saidColumn_ || now.selectorRow != saidRow_;
      if (!now.selectorMoving && moved) {
        words += (words.empty() ? "" : " ") + CellWords(now, now.selectorColumn, now.selectorRow);
      }
    }
  }
  // A cell is said once the selector rests on it; between cells it has not arrived yet.
  if (!now.selectorMoving) {
    // Reached whatever was said above, so a cell named along with a new screen is not repeated on
    // the next call.
    saidColumn_ = now.selectorColumn;
    saidRow_ = now.selectorRow;
  }
  return words;
}

}  // namespace platform::view
