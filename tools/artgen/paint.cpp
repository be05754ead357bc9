/*
 * Draws filled and outlined shapes straight into an Image, with later calls painting over earlier
 * ones. FillRect does the work for frames, rounded shapes and gradients, while FillDisc and Arrow
 * set pixels themselves. Filled and outlined rounded shapes share CornerCut, so equal sizes and
 * radii give matching edges.
 */
#include "tools/artgen/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace artgen {

void FillRect(Image& img, int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) img.Set(i, j, c);
}

void FrameRect(Image& img, int x, int y, int w, int h, Rgb c) {
  FillRect(img, x, y, w, 1, c);
  FillRect(img, x, y + h - 1, w, 1, c);
  FillRect(img, x, y, 1, h, c);
  FillRect(img, x + w - 1, y, 1, h, c);
}

namespace {
// How many pixels a rounded corner cuts from row `j` (0 = the edge row).
int CornerCut(int radius, int j) {
  if (radius <= 0 || j >= radius) return 0;
  if (radius == 1) return 1;
  if (radius == 2) return j == 0 ? 2 : 1;
  double dy = radius - j - 0.5;
  // Measures the circle at the row's centre. For radius 3 and row 0, dy is 2.5, the root of 2.75
  // is 1.66, which rounds to 2, so the cut is 1.
  return radius - static_cast<int>(std::floor(std::sqrt(radius * radius - dy * dy) + 0.5));
}
}  // namespace

void FillRounded(Image& img, int x, int y, int w, int h, int radius, Rgb c) {
  for (int j = 0; j < h; ++j) {
    int cut = std::max(CornerCut(radius, j), CornerCut(radius, h - 1 - j));
    FillRect(img, x + cut, y + j, w - 2 * cut, 1, c);
  }
}

void FrameRounded(Image& img, int x, int y, int w, int h, int radius, Rgb c) {
  for (int j = 0; j < h; ++j) {
    int cut = std::max(CornerCut(radius, j), CornerCut(radius, h - 1 - j));
    int prev = j > 0 ? std::max(CornerCut(radius, j - 1), CornerCut(radius, h - j)) : w;
    int next = j < h - 1 ? std::max(CornerCut(radius, j + 1), CornerCut(radius, h - 2 - j)) : w;
    if (j == 0 || j == h - 1) {
      FillRect(img, x + cut, y + j, w - 2 * cut, 1, c);
      continue;
    }
    // Along the sides, draw from this row's edge to where the neighbouring rows begin.
    int span = std::max(1, std::max(prev, next) - cut);
    span = std::min(span, w / 2);
    FillRect(img, x + cut, y + j, span, 1, c);
    FillRect(img, x + w - cut - span, y + j, span, 1, c);
  }
}

void FillGradient(Image& img, int x, int y, int w, int h, Rgb top, Rgb bottom, int steps) {
  for (int j = 0; j < h; ++j) {
    double t = h > 1 ? j / double(h - 1) : 0;
    // Snaps t to one of steps values from 0 to 1, so steps must be at least 2. With 8 steps, 0.5
    // becomes floor(4.0) / 7 = 4/7.
    t = std::floor(t * (steps - 1) + 0.5) / (steps - 1);
    FillRect(img, x, y + j, w, 1, Mix(top, bottom, t));
  }
}

void FillDisc(Image& img, double cx, double cy, double r, Rgb c) {
  for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y)
    for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) img.Set(x, y, c);
    }
}

void Arrow(Image& img, int tip_x, int cy, int size, int dir, Rgb c) {
  int half = size / 2;
  // Size 11 gives half = 5: eleven rows, six pixels long in the middle and one at top and bottom.
  int base_x = tip_x - dir * half;
  for (int j = -half; j <= half; ++j)
    for (int i = 0; i <= half - std::abs(j); ++i) img.Set(base_x + dir * i, cy + j, c);
}

}  // namespace artgen
