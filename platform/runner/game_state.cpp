/*
 * Copies the game's globals into a trace record, and finds the back buffer rows written between
 * two calls by comparing against the write count and buffer generation kept from the earlier call.
 */
#include "platform/runner/game_state.h"

#include <cstring>

#include "draw/back_buffer.h"
#include "draw/write_log.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"

namespace runner {

void ReadGameState(FrameRecord* record) {
  record->screen = CurrentScreen;
  record->state = PlayState;
  record->level = CurrentLevel;
  record->flips = FlipCount;
  record->playFrames = PlayFrameCount;
  record->selector[0] = Selector.x;
  record->selector[1] = Selector.y;
  record->selector[2] = Selector.stepX;
  record->selector[3] = Selector.stepY;
  record->selector[4] = Selector.stepsLeft;
  record->listTop = LevelListTop;
  for (int y = 0; y < BoardSize; ++y) {
    for (int x = 0; x < BoardSize; ++x) {
      record->board[y][x] = BoardCell(x, y) != 0 ? '1' : '0';
    }
    // Ends the row as a string, so a record row needs BoardSize + 1 characters.
    record->board[y][BoardSize] = 0;
  }
  record->quit = QuitRequested;
}

const uint16_t* GameFramePixels() { return BackBufferPixels(); }

bool WrittenRows::SinceLast(uint8_t* changed) {
  std::memset(changed, 0, ScreenHeight);
  // Spans that touch no other: at most one for every two rows.
  constexpr int kMostSpans = (ScreenHeight + 1) / 2;
  RowSpan spans[kMostSpans];
  // With no earlier mark the count is -1: the loop is skipped, and the zeros left in changed mean
  // nothing.
  const int count = marked_ ? RowsWrittenSince(writes_, buffer_, spans, kMostSpans) : -1;
  for (int i = 0; i < count; ++i) {
    // bottom is exclusive: a span from 3 to 5 sets rows 3 and 4.
    std::memset(changed + spans[i].top, 1, static_cast<size_t>(spans[i].bottom - spans[i].top));
  }
  // The mark moves even when the count is negative, so the next call measures from here.
  writes_ = BackBufferWrites();
  buffer_ = BackBufferGeneration();
  marked_ = true;
  return count >= 0;
}

}  // namespace runner
