// The draw cache: what the back buffer remembers of its draws, so that a frame costs what changes
// on screen.
//
// Every frame is drawn whole, and most of it is what the last frame drew. The draws from pictures
// that do not change (and text, and cell grids) are remembered: a draw that comes again, the same
// picture or text to the same place, with nothing written over its place since (the write log,
// draw/write_log.h, tells), would leave every pixel as it is and is skipped. A picture under such
// draws, written over only by them since it was drawn, is put off: if the same draws come again
// over it in the same order, nothing in its place changes, and at the end of the frame it is
// dropped; anything else that would write there first has it drawn, and the draws since over it
// again. Every write to the back buffer goes through here, so that it is noted in the log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw/rgb565.h"

// 1: work whose result is already in place is skipped; 0: everything is done every time. The
// pixels are the same either way; the tests draw both ways and compare.
extern int SkipUnchangedWork;

// Pictures that keep their pixels while kept: drawing one again where it already lies can be
// skipped. Their owner forgets them before changing or freeing them.
void KeepPicture(const Rgb565* pixels, size_t count);
void ForgetPicture(const Rgb565* pixels);
int PictureIsKept(const void* pixels, size_t count);

// A draw as it was asked for, which the same draw asked again matches.
struct DrawRequest {
  int32_t kind;
  int32_t x, y, w, h;  // a run: its first pixel's index and its length in x and w
  const void* source;
  uint32_t detail[4];  // text: its characters; a cell grid: its cells, colours and cell size
};
enum : int32_t {
  RequestOpaqueBlit = 1,
  RequestKeyedBlit = 2,
  RequestRun = 3,
  RequestText = 4,
  RequestCellGrid = 5
};
constexpr int GridCells = 8;
constexpr int GridWidestCell = 8;

// For the drawing code, around each draw into the back buffer. Rectangles are left, top, right,
// bottom, the right and bottom ones excluded.
// Whether the draw may be skipped: done before, and its place untouched since (or put off).
int DrawStillStands(const DrawRequest* request, int left, int top, int right, int bottom);
// The same for a blit wholly inside the buffer (it is looked up by its place first).
int BlitStillStands(const Rgb565* source, int w, int h, int x, int y, int keyed);
// The same for a run from a kept picture over rows top to bottom - 1: rows written over since
// are copied again here, and 1 is returned; 0 means the whole run is to be copied.
int CopyRunStands(const DrawRequest* request, int top, int bottom);
// Before any write: what was put off in the rectangle is drawn first.
void BeforeBackBufferWrite(int left, int top, int right, int bottom);
// After a draw that may be asked again: it is remembered, and its rectangle noted as written.
void DrawDone(const DrawRequest* request, int left, int top, int right, int bottom);
// After any other write into the rectangle.
void NoteBackBufferWrite(int left, int top, int right, int bottom);
// Ends the frame's drawing: what was put off is dropped or drawn. The display copy calls it
// first, and so may anything that reads the back buffer before a present.
void FinishDrawing();
// Forgets every draw remembered: after the font or a picture changed.
void ForgetDraws();
// Forgets everything about the buffer, and the log starts afresh: it was made again or let go.
void ForgetBackBuffer();

// The drawing code's side: a remembered draw done once more (the back buffer's), a run's rows
// from top to bottom - 1 again, and text again (the font's, set when a font is loaded).
void RedoDraw(const DrawRequest* request);
void RedoRunRows(const DrawRequest* request, int top, int bottom);
extern void (*RedoText)(const DrawRequest* request);
