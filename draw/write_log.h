// The write log: the rectangle of every write to the back buffer, so that whoever copies or
// compares the buffer looks only at the rows written since it last did, and the draw cache can
// tell whether anything was written over a place since a draw stood there.
//
// It keeps the last 512 writes, write n at n % 512, and for each block of the buffer (the size of
// a board cell) the last write into it, so that a place whose blocks were not written since needs
// no look at the notes. Rectangles are left, top, right, bottom, the right and bottom ones
// excluded.
#pragma once

#include <cstdint>

#include "draw/back_buffer.h"

// The log's figures, read by the quick looks here; only write_log.cpp changes them. WriteCount:
// writes noted since the buffer was made. BlockWritten: the last write into each block, row by row.
constexpr int BlockPixels = 22;
constexpr int BlockColumns = (ScreenWidth + BlockPixels - 1) / BlockPixels;
constexpr int BlockRows = (ScreenHeight + BlockPixels - 1) / BlockPixels;
extern uint32_t WriteCount;
extern uint32_t BlockWritten[BlockRows * BlockColumns];

// Writes noted since the buffer was made; the display copy keeps the figure of its last copy.
inline uint32_t BackBufferWrites() { return WriteCount; }
// Which buffer the figures count in: it changes whenever the buffer is made again.
uint32_t BackBufferGeneration();
// The rows written after the given figure, as at most `most` spans of rows (top to bottom - 1)
// in order, none touching another; the count, or -1 when it cannot tell (too many writes since,
// another buffer, more spans).
struct RowSpan {
  int top, bottom;
};
int RowsWrittenSince(uint32_t writes, uint32_t buffer, RowSpan* spans, int most);

// The rest is the draw cache's (draw/draw_cache.h): everything else notes its writes through it.

// Notes a write, clipped to the buffer (nothing for an empty one), with the remembered draw that
// made it: 0 for any other write, with PartWrite besides where only some of its rows were done
// again. Draws are never 0 and never carry PartWrite.
constexpr uint32_t PartWrite = 0x80000000u;
void NoteWrite(int left, int top, int right, int bottom, uint32_t draw);
// The count is at its last figure: four thousand million writes on, it would meet old figures
// again, so it starts afresh before the next write.
int WritesRunOut();
// The count from 0 again, in a new generation, as for a new buffer.
void StartWritesAfresh();
// Whether the notes still reach back to just after the figure `since`.
int NotesReach(uint32_t since);
// The one block a rectangle lies in, else -1.
int BlockOfPlace(int left, int top, int right, int bottom);
// Whether anything after `since` wrote into the rectangle, as the draw `self` sees it (its own
// notes and the writes); also when the notes no longer reach. `block` is BlockOfPlace's figure.
// It is asked for every draw of every frame, and its first two looks, here, settle most.
int NotesWrittenOver(uint32_t since, int block, int left, int top, int right, int bottom,
                     uint32_t self);
inline int WrittenOver(uint32_t since, int block, int left, int top, int right, int bottom,
                       uint32_t self) {
  if (since == WriteCount) return 0;
  // A place in one block not written since needs no look at the notes.
  if (block >= 0 && BlockWritten[block] - since - 1 >= WriteCount - since) return 0;
  return NotesWrittenOver(since, block, left, top, right, bottom, self);
}
// The draws whose writes after `since` fell on the rectangle, as `self` sees them, when every
// such write was a whole remembered draw: their count, and the first `most` of them, oldest
// first, in `draws`. -1 when a write there was not, or the notes no longer reach.
int DrawsOver(uint32_t since, int left, int top, int right, int bottom, uint32_t self,
              uint32_t* draws, int most);
// So that `self`'s look back can start from now: the notes over its rectangle after `since`
// (none but whole draws, at most DrawsNotedAgainKept) noted once more, for it alone. The figure its
// look back starts from: the count before those notes, or `since` where nothing was noted.
constexpr int DrawsNotedAgainKept = 64;
uint32_t NoteDrawsAgainFor(uint32_t since, int left, int top, int right, int bottom, uint32_t self);
// The rows of notes after `since` over the rectangle, as `self` sees them, as RowsWrittenSince
// gives them.
int RowsWrittenOver(uint32_t since, int left, int top, int right, int bottom, uint32_t self,
                    RowSpan* spans, int most);
