/*
 * Paints the game's screens and tiles and hands them out as named images. Each full-screen page
 * starts with an opaque night sky and builds panels, boards and text over it, so the order of
 * calls decides what stays visible. The tile functions take a size, which lets the title and help
 * pages show small boards drawn like the 22-pixel tiles. The level and status pictures place their
 * frames from the shared layout constants, so those must agree with where the game draws.
 */
#include "tools/artgen/pictures.h"

#include <algorithm>
#include <cmath>

#include "tools/artgen/paint.h"

namespace artgen {

namespace {

// The house colours. Every one is snapped to what the 16-bit screen can show.
const Rgb kGrout = Hex(0x080C20);
const Rgb kNightTop = Hex(0x0A1232);
const Rgb kNightBottom = Hex(0x281448);
const Rgb kInk = Hex(0x000000);
const Rgb kWhite = Hex(0xF8FCFF);
const Rgb kPaleBlue = Hex(0xA8D8FF);
const Rgb kGold = Hex(0xFFD040);
const Rgb kGoldPale = Hex(0xFFF8C0);
const Rgb kGoldDeep = Hex(0xC86000);
const Rgb kPanel = Hex(0x060A1C);

TextStyle Body() {
  TextStyle s;
  s.colours = Gradient(kWhite, Hex(0xB8C8E8));
  return s;
}

// Only the size is set here; the colours stay at the defaults of TextStyle, unlike in Body and
// Cyan.
TextStyle Gold(int w = 8, int h = 10) {
  TextStyle s;
  s.w = w;
  s.h = h;
  return s;
}

TextStyle Cyan() {
  TextStyle s;
  s.colours = Gradient(Hex(0xD0F8FF), Hex(0x60B0F0));
  return s;
}

// Large lettering: the font's glyphs at w x h with a dark outline and a deep extruded shadow.
void DrawBigText(Image& img, const Font& font, const std::string& text, int x, int y, int w, int h,
                 const GlyphColours& fill, Rgb outline, Rgb extrude, int depth) {
  // One mask covers the whole text rather than a single letter, so the outline and shadow passes
  // can see neighbouring letters. For "RAZEZADE" at 20 x 36 it is 160 x 36.
  int mw = w * static_cast<int>(text.size()), mh = h;
  std::vector<bool> mask(static_cast<size_t>(mw) * mh, false);
  for (size_t k = 0; k < text.size(); ++k) {
    std::vector<bool> g = GlyphMask(font, text[k], w, h);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (g[static_cast<size_t>(j) * w + i]) mask[static_cast<size_t>(j) * mw + static_cast<int>(k) * w + i] = true;
  }
  // Answers false outside the mask, which lets the passes below probe beyond its edges without
  // checks of their own.
  auto ink = [&](int i, int j) { return i >= 0 && j >= 0 && i < mw && j < mh && mask[static_cast<size_t>(j) * mw + i]; };
  // Extrusion first, then the outline around letters and extrusion, then the letters.
  for (int d = depth; d >= 1; --d)
    for (int j = 0; j < mh; ++j)
      for (int i = 0; i < mw; ++i)
        if (ink(i, j)) img.Set(x + i + d, y + j + d, extrude);
  // The loop goes past the mask on all sides because the outline lies outside the letters, and
  // past depth as well because the shadow reaches that far right and down.
  for (int j = -2; j < mh + depth + 2; ++j)
    for (int i = -2; i < mw + depth + 2; ++i) {
      // A pixel is near when it or one of its eight neighbours belongs to the letters or to a
      // shadow copy. Subtracting d undoes the diagonal shift of copy d, so the one mask serves for
      // all copies.
      bool near = false;
      for (int d = 0; d <= depth && !near; ++d)
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = ink(i - d + dx, j - d + dy);
      // Pixels inside the letters or their shadow are left out, otherwise the outline would paint
      // over the extrusion drawn just before.
      bool covered = false;
      for (int d = 0; d <= depth && !covered; ++d) covered = ink(i - d, j - d);
      if (near && !covered) img.Set(x + i, y + j, outline);
    }
  // The faces come last because the shadow of one letter can fall on the next. The row is scaled
  // to the fill's own height, so the gradient spans the letter at any size: row 18 of 36 takes the
  // colour halfway down.
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i)
      if (ink(i, j)) img.Set(x + i, y + j, fill[std::min(kDesignHeight - 1, j * kDesignHeight / mh)]);
}

// A round key cap with its letter, centred on (cx, cy).
void KeyCap(Image& img, const Font& font, char letter, int cx, int cy, Rgb colour, double r = 7.5) {
  // Built from back to front: a shadow one pixel down and right, a dark rim, the face, a lighter
  // disc shifted up and left, and a smaller face that leaves only a crescent of that light. With r
  // = 7.5 the last four radii are 7.5, 6.5, 5 and 4.5.
  FillDisc(img, cx + 1, cy + 1, r, kInk);
  FillDisc(img, cx, cy, r, Mix(colour, kInk, 0.55));
  FillDisc(img, cx, cy, r - 1, colour);
  FillDisc(img, cx - 1, cy - 1, r - 2.5, Mix(colour, kWhite, 0.25));
  FillDisc(img, cx, cy, r - 3, colour);
  TextStyle s = Body();
  s.colours = Gradient(kWhite, Hex(0xE0E8F8));
  DrawText(img, font, std::string(1, letter), cx - 3, cy - 5, s);
}

// A board of cells (1 = on) drawn with the real tiles at `cell` pixels.
void DrawBoard(Image& img, int x, int y, int cell, const std::vector<std::string>& rows) {
  // Both tiles are drawn once and then pasted for each cell. Only '#' counts as lit; any other
  // character gives an unlit cell.
  Image on = CellTile(cell, true), off = CellTile(cell, false);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      img.Paste(rows[r][c] == '#' ? on : off, x + static_cast<int>(c) * cell, y + static_cast<int>(r) * cell);
}

// Pixels in the key colour are skipped, so the cell underneath shows through the frame. Call it
// after DrawBoard, which would otherwise cover it.
void DrawSelector(Image& img, int x, int y, int cell) {
  Image sel = SelectorTile(cell);
  for (int j = 0; j < cell; ++j)
    for (int i = 0; i < cell; ++i)
      if (sel.at(i, j) != kBlitKey) img.Set(x + i, y + j, sel.at(i, j));
}

// A raised bezel around a board or panel.
void Bezel(Image& img, int x, int y, int w, int h) {
  // The shadow is shifted by two pixels, so the bezel covers two more columns and rows on the
  // right and bottom than w x h.
  FillRounded(img, x + 2, y + 2, w, h, 3, Mix(kInk, kNightBottom, 0.3));
  FillRounded(img, x, y, w, h, 3, Hex(0x303C68));
  FrameRounded(img, x, y, w, h, 3, Hex(0x6878B0));
  FillRect(img, x + 3, y + h - 2, w - 6, 1, Hex(0x1C2448));
}

// A sunken dark panel where the game writes numbers.
void Well(Image& img, int x, int y, int w, int h) {
  // Dark top and left edges with light bottom and right ones make the panel look sunken. The light
  // lines are drawn last and so own the corners they share with the dark ones.
  FillRect(img, x, y, w, h, kPanel);
  FillRect(img, x, y, w, 1, Hex(0x000000));
  FillRect(img, x, y, 1, h, Hex(0x000000));
  FillRect(img, x, y + h - 1, w, 1, Hex(0x5060A0));
  FillRect(img, x + w - 1, y, 1, h, Hex(0x5060A0));
}

void NightSky(Image& img) {
  FillGradient(img, 0, 0, img.width, img.height, kNightTop, kNightBottom, 24);
}

// The whole screen as a faint board: dim cells, a few of them lit.
void FaintBoard(Image& img, double strength) {
  static const char* pattern[] = {"#..#...#", "..#..#..", ".#....#.", "...##...", "#......#",
                                  "..#..#..", ".#.##.#.", "........", "#.#..#.#", ".#....#."};
  // Ten rows of eight 22-pixel cells cover 176 x 220 exactly.
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 8; ++c) {
      int x = c * 22, y = r * 22;
      // The sky is sampled at the cell's centre before the cell is painted, so each cell tints the
      // gradient at its own height. The row is clamped to stay inside a shorter image.
      Rgb base = img.at(x + 11, std::min(img.height - 1, y + 11));
      Rgb tint = pattern[r][c] == '#' ? Hex(0x30C850) : Hex(0x3050C0);
      // Lit cells are mixed in a little more weakly: a strength of 0.16 becomes 0.128 for them and
      // stays 0.16 for the others.
      Rgb body = Mix(base, tint, strength * (pattern[r][c] == '#' ? 0.8 : 1.0));
      FillRounded(img, x + 2, y + 2, 18, 18, 2, body);
      FillRect(img, x + 3, y + 2, 16, 1, Mix(body, kWhite, 0.08));
    }
}

}  // namespace

Image CellTile(int s, bool on) {
  Image t(s, s, kGrout);
  Rgb rim, top, bottom, light, shade, core_top, core_bottom;
  if (on) {
    rim = Hex(0x0C5418);
    top = Hex(0x60F068);
    bottom = Hex(0x18B030);
    light = Hex(0xD0FFC0);
    shade = Hex(0x0C7820);
    core_top = Hex(0xB8FFA8);
    core_bottom = Hex(0x50E058);
  } else {
    rim = Hex(0x0C1850);
    top = Hex(0x3460D0);
    bottom = Hex(0x1C3898);
    light = Hex(0x7098F0);
    shade = Hex(0x142870);
    core_top = Hex(0x1C3A98);
    core_bottom = Hex(0x2648B0);
  }
  // The tile is painted from the outside in. The grout stays visible as a one-pixel border, the
  // rim fills from pixel 1, and the gradient and edge lines start at pixel 2.
  int r = s >= 14 ? 2 : 1;
  FillRounded(t, 1, 1, s - 2, s - 2, r, rim);
  FillGradient(t, 2, 2, s - 4, s - 4, top, bottom, 8);
  FillRect(t, 3, 2, s - 6, 1, light);
  FillRect(t, 2, 3, 1, s - 6, Mix(light, top, 0.4));
  FillRect(t, 3, s - 3, s - 6, 1, shade);
  FillRect(t, s - 3, 3, 1, s - 6, shade);
  if (s >= 12) {
    // The lamp in the middle: lit and glowing when on, a dark dip when off.
    int inset = s / 4;
    // At 22 pixels the inset is 5 and the lamp 12 wide; at 16 they are 4 and 8. The 9-pixel cells
    // of the help page are too small for a lamp and skip this block.
    int w = s - 2 * inset;
    FillRounded(t, inset, inset, w, w, 1, on ? core_bottom : Hex(0x182E80));
    FillGradient(t, inset + 1, inset + 1, w - 2, w - 2, core_top, core_bottom, 6);
    if (on) FillRect(t, inset + 2, inset + 1, w - 5, 1, Hex(0xF0FFE8));
    else FillRect(t, inset + 1, inset + w - 2, w - 2, 1, Hex(0x3C64C8));
  }
  return t;
}

Image SelectorTile(int s) {
  // Starting from the key colour leaves the cut corners see-through when the tile is drawn over a
  // cell.
  Image t(s, s, kBlitKey);
  int r = s >= 16 ? 3 : 2;
  FillRounded(t, 0, 0, s, s, r, Hex(0x201000));
  FillRounded(t, 1, 1, s - 2, s - 2, r - 1, kGold);
  FillRect(t, 2, 1, s - 4, 1, kGoldPale);
  FillRect(t, 1, 2, 1, s - 4, kGoldPale);
  FillRect(t, 2, s - 2, s - 4, 1, kGoldDeep);
  FillRect(t, s - 2, 2, 1, s - 4, kGoldDeep);
  FillRect(t, 3, 3, s - 6, s - 6, Hex(0x201000));
  // Puts the key colour back in the middle, leaving a ring four pixels thick: dark, two of gold,
  // dark. A size of 22 has a 14 x 14 opening and size 9 a single pixel; at 8 or less there is
  // none.
  FillRect(t, 4, 4, s - 8, s - 8, kBlitKey);
  return t;
}

Image TitlePicture(const Font& font) {
  Image img(kScreenWidth, kScreenHeight);
  NightSky(img);
  // Has to follow NightSky, because its cell colours are mixed from the pixels already there.
  FaintBoard(img, 0.16);

  // The name, large.
  GlyphColours fill = Gradient(kGoldPale, Hex(0xFF9000));
  // Eight letters of 20 pixels make 160, so starting at x = 8 leaves 8 free on either side of the
  // 176-pixel screen.
  DrawBigText(img, font, "RAZEZADE", 8, 14, 20, 36, fill, Hex(0x100418), Hex(0x803010), 3);
  TextStyle tag = Cyan();
  DrawTextCentred(img, font, "A PUZZLE OF LIGHTS", 88, 58, tag);

  // The board motif: an X of lit cells with the selector in the middle.
  const int cell = 16, bx = 48, by = 76;
  // The board is 5 x 16 = 80 wide and starts at 48, which centres it. The bezel extends 5 pixels
  // beyond it on each side and must come first, since it is filled.
  Bezel(img, bx - 5, by - 5, 5 * cell + 10, 5 * cell + 10);
  DrawBoard(img, bx, by, cell, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"});
  DrawSelector(img, bx + 2 * cell, by + 2 * cell, cell);

  // What the keys do here.
  TextStyle big = Gold(12, 16);
  KeyCap(img, font, 'B', 56, 184, Hex(0xE04830), 9.0);
  DrawText(img, font, "PLAYS", 72, 176, big);
  KeyCap(img, font, 'A', 56, 205, Hex(0x6048D8), 9.0);
  DrawText(img, font, "QUITS", 72, 197, big);
  return img;
}

Image LevelSelectPicture(const Font& font) {
  Image img(kScreenWidth, kScreenHeight);
  NightSky(img);

  DrawTextCentred(img, font, "CHOOSE A LEVEL", 88, 5, Gold(10, 12));
  TextStyle head = Cyan();
  DrawTextCentred(img, font, "BOARD", 33, 24, head);
  // The game writes four glyphs of 12 pixels in this column, 48 in all, so adding 24 gives the
  // centre of the numbers.
  DrawTextCentred(img, font, "TIME", kBestTimeX + 24, 24, head);
  DrawTextCentred(img, font, "FLIPS", kFewestFlipsX + 24, 24, head);

  for (int j = 0; j < 5; ++j) {
    bool chosen = j == 2;
    // Rows are 33 apart and bands 26 high, so 7 pixels separate them: the tops are 34, 67, 100,
    // 133 and 166.
    int top = PreviewY(j) - 4, h = 26;
    int x0 = 16, w = 156;
    // Each row a band; the middle one, which B or Start plays, lit in gold.
    FillRounded(img, x0 + 1, top + 1, w, h, 3, Mix(kInk, kNightBottom, 0.4));
    FillRounded(img, x0, top, w, h, 3, chosen ? Hex(0x3C3020) : Hex(0x1C2448));
    FrameRounded(img, x0, top, w, h, 3, chosen ? kGold : Hex(0x38447C));
    if (chosen) {
      FrameRounded(img, x0 + 1, top + 1, w - 2, h - 2, 2, kGoldDeep);
      Arrow(img, 12, top + h / 2, 11, 1, kGold);
      Arrow(img, 11, top + h / 2, 5, 1, kGoldPale);
    }
    // Frames that the game's preview and numbers sit in.
    FillRect(img, kPreviewX - 2, PreviewY(j) - 2, 20, 20, chosen ? kGold : Hex(0x7888C0));
    FillRect(img, kPreviewX - 1, PreviewY(j) - 1, 18, 18, kInk);
    FillRect(img, kPreviewX, PreviewY(j), 16, 16, Hex(0x101830));
    // The well allows 3 pixels on each side of the 48-pixel number (54), with 2 above and 3 below
    // its 16 rows (21).
    Well(img, kBestTimeX - 3, RecordY(j) - 2, 54, 21);
    Well(img, kFewestFlipsX - 3, RecordY(j) - 2, 54, 21);
  }

  // Keys.
  TextStyle key = Gold(), body = Body();
  int y1 = 196, y2 = 208;
  std::string updown = {kArrowUp, kArrowDown};
  DrawText(img, font, updown, 8, y1, key);
  DrawText(img, font, "CHOOSE", 28, y1, body);
  DrawText(img, font, "A", 120, y1, key);
  DrawText(img, font, "BACK", 136, y1, body);
  DrawText(img, font, "B", 8, y2, key);
  DrawText(img, font, "OR", 24, y2, body);
  DrawText(img, font, "START", 48, y2, key);
  DrawText(img, font, "PLAYS", 96, y2, body);
  return img;
}

Image HelpPicture(const Font& font) {
  Image img(kScreenWidth, kScreenHeight);
  NightSky(img);
  TextStyle body = Body(), key = Gold();

  DrawTextCentred(img, font, "HOW TO PLAY", 88, 4, Gold(12, 16));
  int y = 26;
  for (const char* line : {"START FLIPS THE CELL", "IN THE FRAME AND ALL", "EIGHT AROUND IT."}) {
    DrawText(img, font, line, 8, y, body);
    y += 12;
  }

  // Before and after one flip.
  const int cell = 9, by = 67, side = 5 * cell;
  Bezel(img, 24, by - 3, side + 6, side + 6);
  // The lit 3 x 3 block lies exactly under one flip at the selector, so that single flip yields
  // the unlit board drawn on the right.
  DrawBoard(img, 27, by, cell, {".....", ".###.", ".###.", ".###.", "....."});
  DrawSelector(img, 27 + 2 * cell, by + 2 * cell, cell);
  DrawText(img, font, std::string(1, kArrowRight), 82, by + 15, Gold(12, 16));
  Bezel(img, 105, by - 3, side + 6, side + 6);
  DrawBoard(img, 108, by, cell, {".....", ".....", ".....", ".....", "....."});
  DrawTextCentred(img, font, "TURN ALL CELLS BLUE!", 88, 121, body);

  struct KeyLine {
    std::string key, what;
  };
  // Spaced, or the left and right arrows run together into one double-headed arrow.
  std::string arrows = {kArrowUp, ' ', kArrowDown, ' ', kArrowLeft, ' ', kArrowRight};
  y = 138;
  for (const KeyLine& k : {KeyLine{arrows, "MOVE"}, KeyLine{"START", "FLIP"}, KeyLine{"A", "THIS HELP"},
                           KeyLine{"B", "QUIT LEVEL"}}) {
    DrawText(img, font, k.key, 16, y, key);
    DrawText(img, font, k.what, 84, y, body);
    y += 12;
  }
  TextStyle note = Body();
  note.colours = Gradient(Hex(0x8898C8), Hex(0x6878A8));
  // After four lines from 138 in steps of 12, y is 186, so this note starts at 188 and stays above
  // the rule at 202.
  DrawTextCentred(img, font, "START IS ENTER/SPACE", 88, y + 2, note);
  FillRect(img, 8, 202, 160, 1, Hex(0x38447C));
  DrawTextCentred(img, font, "A OR B RETURNS", 88, 207, Cyan());
  return img;
}

Image StatusBarPicture(const Font& font) {
  Image img(kScreenWidth, 44);
  FillGradient(img, 0, 0, kScreenWidth, 44, Hex(0x2C3868), Hex(0x0C1028), 12);
  FillRect(img, 0, 0, kScreenWidth, 1, Hex(0x8090D0));
  FillRect(img, 0, 1, kScreenWidth, 1, Hex(0x000000));
  // The layout constants are screen coordinates, while this picture begins at screen row 176, so
  // the counter row becomes 182 - 176 = 6.
  int cy = kCounterY - kStatusBarTop;
  // Wells just big enough for three 10 x 12 digits and their shadow.
  Well(img, kSecondsX - 1, cy - 2, 33, 17);
  Well(img, kFlipsX - 1, cy - 2, 33, 17);
  TextStyle label = Cyan();
  DrawText(img, font, "TIME", 15, cy + 1, label);
  DrawText(img, font, "FLIPS", 87, cy + 1, label);

  // A dark line directly above a light one reads as a groove, parting the counters from the key
  // hints.
  FillRect(img, 6, 23, 164, 1, Hex(0x101830));
  FillRect(img, 6, 24, 164, 1, Hex(0x3C4878));
  KeyCap(img, font, 'A', 26, 33, Hex(0x6048D8));
  DrawText(img, font, "HELP", 37, 29, Body());
  KeyCap(img, font, 'B', 100, 33, Hex(0xE04830));
  DrawText(img, font, "LEAVE", 111, 29, Body());
  return img;
}

// The names become file names when the pictures are written, and LoadPictures looks for the same
// names and exact sizes, so a change to either must be made in both places. The lit tile is green
// and the unlit one blue. The font sheet is not part of this list.
std::vector<NamedPicture> AllPictures(const Font& font) {
  return {{"front", TitlePicture(font)},        {"levelselect", LevelSelectPicture(font)},
          {"help", HelpPicture(font)},          {"game", StatusBarPicture(font)},
          {"green", CellTile(22, true)},        {"blue", CellTile(22, false)},
          {"selector", SelectorTile(22)}};
}

}  // namespace artgen
