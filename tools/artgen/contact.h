// The contact sheet: every picture of the pack and the font sheet as the game decodes them, the
// game's own screens as the headless runner saved them, and the icon pictures, side by side.
#pragma once

#include <string>
#include <vector>

#include "tools/artgen/font.h"
#include "tools/artgen/image.h"

namespace artgen {

struct PackPictures {
  Image font, front, levelselect, help, game, green, blue, selector;
};

struct LabelledImage {
  std::string label;
  Image image;
};

// Every picture at 2x, the font sheet, the screens (real screenshots of the game, 176 x 220) and
// the icon pictures, each under its label.
Image ContactSheet(const Font& labels, const PackPictures& p, const std::vector<LabelledImage>& screens,
                   const std::vector<LabelledImage>& icons);

}  // namespace artgen
