#include "tools/artgen/contact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/artgen/paint.h"
#include "tools/artgen/pictures.h"

namespace artgen {

namespace {

int GlyphNumber(char ch) {
  int g = 0;
  for (int i = 0; kFontAlphabet[i]; ++i)
    if (kFontAlphabet[i] == ch) g = i + 1;  // a later position wins: the 0 after the 9
  return g;
}

// Copies a picture onto the screen as the game does: opaque, or keyed on 0x001F.
void Blit(Image& screen, const Image& src, int x, int y, bool keyed) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i) {
      Rgb c = Snap(src.at(i, j));
      if (keyed && ToRgb565(c) == 0x001F) continue;
      screen.Set(x + i, y + j, c);
    }
}

std::string Format(const char* fmt, int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

void DrawSheetText(Image& screen, const Image& sheet, const std::string& text, int w, int h, int x, int y) {
  for (size_t k = 0; k < text.size(); ++k) {
    int g = GlyphNumber(text[k]);
    if (g == 0) continue;
    int cx = 16 * ((g - 1) % 16), cy = 40 * ((g - 1) / 16);
    int gx = x + w * static_cast<int>(k);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        uint16_t p = ToRgb565(sheet.at(cx + 16 * j / w, cy + 40 * i / h));
        if (p == 0xF800) continue;
        screen.Set(gx + j + 1, y + i + 1, Rgb{});
        screen.Set(gx + j, y + i, FromRgb565(p));
      }
  }
}

LevelTable MadeUpLevels() {
  LevelTable t(6400, 0);
  uint32_t seed = 12345;
  for (int level = 0; level < 100; ++level)
    for (int flips = 0; flips < 3 + level % 5; ++flips) {
      seed = seed * 1103515245u + 12345u;
      int cx = (seed >> 16) % 8;
      seed = seed * 1103515245u + 12345u;
      int cy = (seed >> 16) % 8;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          int x = cx + dx, y = cy + dy;
          if (x >= 0 && x < 8 && y >= 0 && y < 8) t[800 * x + 100 * y + level] ^= 1;
        }
    }
  return t;
}

Image MockLevelSelect(const PackPictures& p, const LevelTable& levels, int top) {
  Image screen(kScreenWidth, kScreenHeight);
  Blit(screen, p.levelselect, 0, 0, false);
  for (int j = 0; j < 5; ++j) {
    int level = top + j;
    if (level < 0 || level > 98) continue;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        FillRect(screen, kPreviewX + 2 * x, PreviewY(j) + 2 * y, 2, 2,
                 levels[800 * x + 100 * y + level] ? FromRgb565(0x07E0) : FromRgb565(0x001F));
    // Some records set, some still at their default of 999.
    int seconds = level % 3 == 0 ? 999 : 17 + 13 * level, flips = level % 3 == 0 ? 999 : 4 + level % 7;
    DrawSheetText(screen, p.font, Format("%4d", seconds), 12, 16, kBestTimeX, RecordY(j));
    DrawSheetText(screen, p.font, Format("%4d", flips), 12, 16, kFewestFlipsX, RecordY(j));
  }
  return screen;
}

Image MockPlay(const PackPictures& p, const LevelTable& levels, int level, int sx, int sy, int flips, int seconds,
               int state) {
  Image screen(kScreenWidth, kScreenHeight);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      Blit(screen, state != 0 || !levels[800 * x + 100 * y + level] ? p.blue : p.green, 22 * x, 22 * y, false);
  if (state == 0) Blit(screen, p.selector, 22 * sx, 22 * sy, true);
  Blit(screen, p.game, 0, kStatusBarTop, false);
  DrawSheetText(screen, p.font, Format("%3d", flips), 10, 12, kFlipsX, kCounterY);
  DrawSheetText(screen, p.font, Format("%3d", seconds), 10, 12, kSecondsX, kCounterY);
  static const char* messages[6][4] = {{},
                                       {" WELLDONE! ", " BEST TIME ", "    AND", "BEST FLIPS!"},
                                       {" WELLDONE! ", " BEST TIME "},
                                       {" WELLDONE! ", "BEST FLIPS!"},
                                       {" WELLDONE! "},
                                       {" GAMEOVER! ", " TRY AGAIN "}};
  static const int rows[4] = {15, 45, 65, 85};
  for (int i = 0; i < 4 && state > 0; ++i)
    if (messages[state][i]) DrawSheetText(screen, p.font, messages[state][i], 16, 16, 0, rows[i]);
  return screen;
}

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
    x += std::max(item.image.width, TextWidth(item.label, label)) + gap;
    tallest = std::max(tallest, item.image.height + 16);
  }
  return tallest;
}

Image Composite(const Image& tile, const Image& selector) {
  Image out = tile;
  Blit(out, selector, 0, 0, true);
  return out;
}

}  // namespace

Image ContactSheet(const Font& font, const PackPictures& p, const LevelTable& levels,
                   const std::vector<LabelledImage>& icons) {
  const int gap = 16, width = 3 * 352 + 4 * gap;
  std::vector<std::vector<Placed>> rows = {
      {{"FRONT.TGA", p.front.Scaled(2)}, {"LEVELSELECT.TGA", p.levelselect.Scaled(2)}, {"HELP.TGA", p.help.Scaled(2)}},
      {{"LEVEL SELECT, AS DRAWN", MockLevelSelect(p, levels, 0).Scaled(2)},
       {"PLAYING, AS DRAWN", MockPlay(p, levels, 2, 3, 4, 7, 42, 0).Scaled(2)},
       {"SOLVED, AS DRAWN", MockPlay(p, levels, 2, 3, 4, 12, 95, 1).Scaled(2)}},
      {{"GAME.TGA", p.game.Scaled(2)},
       {"GREEN", p.green.Scaled(2)},
       {"BLUE", p.blue.Scaled(2)},
       {"SELECTOR", p.selector.Scaled(2)},
       {"OVER GREEN", Composite(p.green, p.selector).Scaled(2)},
       {"OVER BLUE", Composite(p.blue, p.selector).Scaled(2)}},
      {{"FONT.TGA", p.font.Scaled(2)}},
  };
  for (const LabelledImage& icon : icons) {
    Image shown(icon.image.width, icon.image.height, kSheetBack);
    shown.Paste(icon.image, 0, 0);
    rows.back().push_back({icon.label, shown.Scaled(2)});
  }
  // Measure, then draw.
  int height = gap;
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
