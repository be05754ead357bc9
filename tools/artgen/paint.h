// Small drawing helpers for the pictures: rectangles, gradients, discs, arrows.
#pragma once

#include "tools/artgen/image.h"

namespace artgen {

void FillRect(Image& img, int x, int y, int w, int h, Rgb c);
void FrameRect(Image& img, int x, int y, int w, int h, Rgb c);  // 1-pixel outline
// A rectangle with its corners cut by `radius` pixels (0, 1 or 2 read as rounded at these sizes).
void FillRounded(Image& img, int x, int y, int w, int h, int radius, Rgb c);
void FrameRounded(Image& img, int x, int y, int w, int h, int radius, Rgb c);
// Vertical gradient from top to bottom colour over the rectangle, in `steps` bands at most.
void FillGradient(Image& img, int x, int y, int w, int h, Rgb top, Rgb bottom, int steps = 16);
void FillDisc(Image& img, double cx, double cy, double r, Rgb c);
// A solid triangle pointing right (dir 1) or left (dir -1), `size` pixels tall, tip at (x, y).
void Arrow(Image& img, int tip_x, int cy, int size, int dir, Rgb c);

}  // namespace artgen
