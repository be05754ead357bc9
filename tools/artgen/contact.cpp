/*
 * Draws labelled pictures in rows on one sheet whose height follows from its contents.
 * ContactSheet gathers the rows as Placed items, already doubled in size, adds up their heights,
 * and only then allocates the sheet and has PlaceRow draw them top to bottom. The height PlaceRow
 * returns moves the next row down.
 */
#include "tools/artgen/contact.h"

#include <algorithm>

#include "tools/artgen/paint.h"

namespace artgen {

namespace {

const Rgb kSheetBack = Hex(0x1C2030);

struct Placed {
  std::string label;
  Image image;  // already at its shown size
};

// Lays out one row of labelled images left to right; returns the row's height.
int PlaceRow(Image& out, const Font& font, int y, const std::vector<Placed>& items, int gap) {
  TextStyle label;
  label.w = 8;
  label.h = 10;
  label.colours = Gradient(Hex(0xE8ECF8), Hex(0xB0B8D0));
  int x = gap, tallest = 0;
  for (const Placed& item : items) {
    DrawText(out, font, item.label, x, y, label);
    FrameRect(out, x - 1, y + 15, item.image.width + 2, item.image.height + 2, Hex(0x404860));
    out.Paste(item.image, x, y + 16);
    // The wider of picture and label sets the step, so a long label over a narrow picture does not
    // run into its neighbour.
    x += std::max(item.image.width, TextWidth(item.label, label)) + gap;
    tallest = std::max(tallest, item.image.height + 16);
  }
  return tallest;
}

}  // namespace

Image ContactSheet(const Font& font, const PackPictures& p, const std::vector<LabelledImage>& screens,
                   const std::vector<LabelledImage>& icons) {
  // Room for three 176-pixel pictures at 2x and the gaps around them: 1056 + 64 = 1120.
  const int gap = 16, width = 3 * 352 + 4 * gap;
  std::vector<std::vector<Placed>> rows = {
      {{"FRONT.TGA", p.front.Scaled(2)}, {"LEVELSELECT.TGA", p.levelselect.Scaled(2)}, {"HELP.TGA", p.help.Scaled(2)}},
      {},
      {{"GAME.TGA", p.game.Scaled(2)},
       {"GREEN", p.green.Scaled(2)},
       {"BLUE", p.blue.Scaled(2)},
       {"SELECTOR", p.selector.Scaled(2)}},
      {{"FONT.TGA", p.font.Scaled(2)}},
  };
  for (const LabelledImage& screen : screens) rows[1].push_back({screen.label, screen.image.Scaled(2)});
  if (rows[1].empty()) rows.erase(rows.begin() + 1);
  for (const LabelledImage& icon : icons) {
    Image shown(icon.image.width, icon.image.height, kSheetBack);
    shown.Paste(icon.image, 0, 0);
    rows.back().push_back({icon.label, shown.Scaled(2)});
  }
  // Measure, then draw.
  int height = gap;
  // The 16 must match the label band in PlaceRow, or the sheet comes out too short or too tall: a
  // picture 440 high takes 456 plus the gap.
  for (const auto& row : rows) {
    int tallest = 0;
    for (const Placed& item : row) tallest = std::max(tallest, item.image.height + 16);
    height += tallest + gap;
  }
  Image out(width, height, kSheetBack);
  int y = gap;
  for (const auto& row : rows) y += PlaceRow(out, font, y, row, gap) + gap;
  return out;
}

}  // namespace artgen
