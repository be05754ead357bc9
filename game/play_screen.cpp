// The puzzle: the board, the selector, flips, solving, records and the outcome messages.
#include "game/play_screen.h"

#include "assets/game_assets.h"
#include "assets/level_table.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "draw/font.h"
#include "draw/number_text.h"
#include "game/frame_loop.h"
#include "shell/clip.h"
#include "shell/keys.h"

int8_t Board[BoardSize * BoardSize];
PlayStateValue PlayState = Playing;
int32_t FlipCount = 0;
int32_t CurrentLevel = 0;
SelectorState Selector = {0, 0, 0, 0, 0};

namespace {

constexpr int StatusBarTop = 176;
constexpr int StatusBarRows = 44;
constexpr int SelectorLastCell = (BoardSize - 1) * CellPixels;  // 154
constexpr int32_t SelectorStep = 5;
constexpr int32_t StepsPerMove = 4;
constexpr int32_t FramesPerSecond = 30;

void DrawBoard() {
  for (int y = 0; y < BoardSize; ++y) {
    for (int x = 0; x < BoardSize; ++x) {
      const Rgb565* tile = BoardCell(x, y) != 0 ? OnTile : OffTile;
      BlitRect(tile, CellPixels, CellPixels, CellPixels * x, CellPixels * y, 0);
    }
  }
}

// A picture whose block could not be allocated draws nothing.
void DrawStatusBar() {
  Rgb565* target = BackBufferPixels();
  if (target == nullptr || StatusBarPicture == nullptr) return;
  CopyPixelRun(target + StatusBarTop * ScreenWidth, StatusBarPicture, ScreenWidth * StatusBarRows);
}

void DrawCounter(int32_t value, int x) {
  char text[NumberTextSize];
  FormatNumber(value, 3, text);
  DrawTextScaled(text, 10, 12, x, 182, BackBufferPixels());
}

void DrawMessage(const char* text, int y) { DrawTextScaled(text, 16, 16, 0, y, BackBufferPixels()); }

void DrawOutcomeMessages() {
  switch (PlayState) {
    case SolvedTimeAndFlips:
      DrawMessage(" WELLDONE! ", 15);
      DrawMessage(" BEST TIME ", 45);
      DrawMessage("    AND", 65);
      DrawMessage("BEST FLIPS!", 85);
      break;
    case SolvedTime:
      DrawMessage(" WELLDONE! ", 15);
      DrawMessage(" BEST TIME ", 45);
      break;
    case SolvedFlips:
      DrawMessage(" WELLDONE! ", 15);
      DrawMessage("BEST FLIPS!", 45);
      break;
    case Solved:
      DrawMessage(" WELLDONE! ", 15);
      break;
    case GameOver:
      DrawMessage(" GAMEOVER! ", 15);
      DrawMessage(" TRY AGAIN ", 45);
      break;
    case Playing:
      break;
  }
}

// A move runs four frames of five pixels; the snap adds the last two to land on the next cell.
void StepSelector() {
  if (Selector.stepsLeft <= 0) return;
  Selector.stepsLeft -= 1;
  Selector.x += Selector.stepX;
  Selector.y += Selector.stepY;
  if (Selector.stepsLeft == 0) {
    Selector.x = ((Selector.x + CellPixels / 2) / CellPixels) * CellPixels;
    Selector.y = ((Selector.y + CellPixels / 2) / CellPixels) * CellPixels;
  }
}

void StartMove(int32_t stepX, int32_t stepY) {
  Selector.stepX = stepX;
  Selector.stepY = stepY;
  Selector.stepsLeft = StepsPerMove;
}

bool BoardAllOff() {
  for (int8_t cell : Board) {
    if (cell != 0) return false;
  }
  return true;
}

// Each field of the record falls on its own; the file is rewritten whenever one does.
void RecordSolve() {
  const int32_t seconds = PlayFrameCount / FramesPerSecond;
  BestRecord& record = RecordTable[CurrentLevel];
  if (seconds < record.bestSeconds && FlipCount < record.bestFlips) {
    record.bestSeconds = seconds;
    record.bestFlips = FlipCount;
    PlayState = SolvedTimeAndFlips;
    SaveRecords();
  } else if (seconds < record.bestSeconds) {
    record.bestSeconds = seconds;
    PlayState = SolvedTime;
    SaveRecords();
  } else if (FlipCount < record.bestFlips) {
    record.bestFlips = FlipCount;
    PlayState = SolvedFlips;
    SaveRecords();
  } else {
    PlayState = Solved;
  }
}

void Flip() {
  PlayClip(&ClickClip);
  FlipCount += 1;
  const int column = Selector.x / CellPixels;
  const int row = Selector.y / CellPixels;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int x = column + dx;
      const int y = row + dy;
      if (x < 0 || x >= BoardSize || y < 0 || y >= BoardSize) continue;
      BoardCell(x, y) = static_cast<int8_t>(1 - BoardCell(x, y));
    }
  }
  if (BoardAllOff()) RecordSolve();
}

// Only one thing happens per frame at rest: a move in the first held direction the board allows,
// or else a flip. A Start press waits while the selector moves.
void ReactAtRest() {
  if (IsHeld(KeyLeft) && Selector.x > 0) {
    StartMove(-SelectorStep, 0);
  } else if (IsHeld(KeyRight) && Selector.x < SelectorLastCell) {
    StartMove(SelectorStep, 0);
  } else if (IsHeld(KeyUp) && Selector.y > 0) {
    StartMove(0, -SelectorStep);
  } else if (IsHeld(KeyDown) && Selector.y < SelectorLastCell) {
    StartMove(0, SelectorStep);
  } else if (TakePress(KeyStart)) {
    Flip();
  }
}

}  // namespace

void StartLevel(int level) {
  CurrentScreen = ScreenPlay;
  PlayFrameCount = 0;
  FlipCount = 0;
  PlayState = Playing;
  CurrentLevel = level;
  // The table counts any non-zero byte as on; the board holds only 0 and 1, so that a flip
  // (1 - v) always turns a cell over.
  for (int y = 0; y < BoardSize; ++y) {
    for (int x = 0; x < BoardSize; ++x) {
      BoardCell(x, y) = LevelTable[LevelCellOffset(x, y, level)] != 0 ? 1 : 0;
    }
  }
}

void PlayScreenFrame() {
  DrawBoard();
  if (PlayState == Playing) {
    BlitRect(SelectorTile, CellPixels, CellPixels, Selector.x, Selector.y, 1);
  }
  DrawStatusBar();
  DrawCounter(FlipCount, 130);
  DrawCounter(PlayFrameCount / FramesPerSecond, 52);

  StepSelector();

  if (TakePress(KeyA)) {
    PlayClip(&SelectClip);
    CurrentScreen = ScreenHelp;
  } else if (TakePress(KeyB)) {
    PlayClip(&SelectClip);
    CurrentScreen = ScreenTitle;
  }

  if (PlayState != Playing) {
    DrawOutcomeMessages();
    return;
  }
  if (Selector.stepsLeft == 0) ReactAtRest();
  if (FlipCount > FlipLimit || PlayFrameCount > PlayFrameLimit) PlayState = GameOver;
}
