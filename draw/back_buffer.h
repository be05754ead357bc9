// The off-screen picture every frame is composed in, and the one rectangle blit the game uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw/rgb565.h"

constexpr int ScreenWidth = 176;
constexpr int ScreenHeight = 220;
constexpr int BackBufferBytes = ScreenWidth * ScreenHeight * 2;

// Keyed blits leave the destination alone wherever the source holds this pure blue.
constexpr Rgb565 ColourKey = 0x001F;

// 176 x 220 pixels, rows top to bottom with no gap; null while absent.
extern Rgb565* BackBuffer;

void CreateBackBuffer();
void ReleaseBackBuffer();
Rgb565* BackBufferPixels();
void ClearBackBuffer(int value);
void BlitRect(const Rgb565* source, int w, int h, int x, int y, int keyed);
// Copies count pixels between two runs that do not overlap, as memcpy would: the frame's whole
// pictures, the status bar, the display copy and the tiles' rows all go through it.
void CopyPixelRun(Rgb565* to, const Rgb565* from, size_t count);

// An 8 x 8 grid of square cells of cellPixels (at most 8), cell (x, y) in `on` where bit
// 8 * y + x of cells is set and in `off` elsewhere, drawn a row at a time; pixels outside the
// buffer are left out.
void DrawCellGrid(uint64_t cells, int cellPixels, Rgb565 on, Rgb565 off, int x, int y);
