// Screens composed the way the game draws them (from the pack's own pictures and font sheet), and
// the contact sheet that shows every picture, the font and those screens side by side.
#pragma once

#include <string>
#include <vector>

#include "tools/artgen/font.h"
#include "tools/artgen/image.h"

namespace artgen {

// Text as the game draws it from the 256 x 120 sheet: scaled glyph boxes, key 0xF800, shadow.
void DrawSheetText(Image& screen, const Image& sheet, const std::string& text, int w, int h, int x, int y);

struct PackPictures {
  Image font, front, levelselect, help, game, green, blue, selector;
};

// 100 levels of 64 cells, byte 800*x + 100*y + level as in levels.dat; made up when none is given.
using LevelTable = std::vector<uint8_t>;
LevelTable MadeUpLevels();

// The level select screen with the list's top row at `top`, and every record at its default.
Image MockLevelSelect(const PackPictures& p, const LevelTable& levels, int top);
// A play frame: level `level`, the selector on cell (sx, sy), the counters, and the outcome
// message of `state` (0 playing, 1..4 solved, 5 lost).
Image MockPlay(const PackPictures& p, const LevelTable& levels, int level, int sx, int sy, int flips, int seconds,
               int state);

// Every picture at 2x, the tiles with the selector over them, the font sheet, composed screens,
// and (if given) the icon pictures, each under a label.
struct LabelledImage {
  std::string label;
  Image image;
};
Image ContactSheet(const Font& labels, const PackPictures& p, const LevelTable& levels,
                   const std::vector<LabelledImage>& icons);

}  // namespace artgen
