// Small drawing helpers for the pictures: rectangles, bevels, gradients, discs.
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
// A raised (or, with inset, sunken) 1-pixel bevel just inside the rectangle's edges.
void Bevel(Image& img, int x, int y, int w, int h, Rgb light, Rgb dark, bool inset = false);
void FillDisc(Image& img, double cx, double cy, double r, Rgb c);
void Line(Image& img, int x0, int y0, int x1, int y1, Rgb c);
// A solid triangle pointing right (dir 1) or left (dir -1), `size` pixels tall, tip at (x, y).
void Arrow(Image& img, int tip_x, int cy, int size, int dir, Rgb c);
// Darkens the picture towards `c` by t (0..1) in the rectangle: keeps it within few colours.
void Tint(Image& img, int x, int y, int w, int h, Rgb c, double t);

}  // namespace artgen
