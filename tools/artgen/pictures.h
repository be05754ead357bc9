// The default pack's pictures, drawn from code so that they can be remade, and then kept as PNG
// sources in data/art/ that may be edited by hand.
#pragma once

#include <string>
#include <vector>

#include "tools/artgen/font.h"
#include "tools/artgen/image.h"

namespace artgen {

// Where the game draws onto the pictures (screen coordinates).
constexpr int kScreenWidth = 176;
constexpr int kScreenHeight = 220;
constexpr int kStatusBarTop = 176;
constexpr int kSecondsX = 52, kFlipsX = 130, kCounterY = 182;  // 3 glyphs of 10 x 12
constexpr int kPreviewX = 25, kBestTimeX = 58, kFewestFlipsX = 115;
inline int PreviewY(int row) { return 38 + 33 * row; }  // 16 x 16
inline int RecordY(int row) { return 39 + 33 * row; }   // 4 glyphs of 12 x 16

struct NamedPicture {
  std::string name;  // file name without extension: front, levelselect, ...
  Image image;
};

// Board cells and the selector at any size (the pack's are 22 x 22; the title and the help page
// show smaller boards drawn the same way).
Image CellTile(int size, bool on);
Image SelectorTile(int size);

Image TitlePicture(const Font& font);
Image LevelSelectPicture(const Font& font);
Image HelpPicture(const Font& font);
Image StatusBarPicture(const Font& font);

// All seven, in pack order: front, levelselect, help, game, green, blue, selector.
std::vector<NamedPicture> AllPictures(const Font& font);

}  // namespace artgen
