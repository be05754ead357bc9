// Pictures as the generator builds them: 24-bit colours that the game's 16-bit screen shows exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The game keeps the top 5/6/5 bits of each channel; screenshots widen them by repeating the top
// bits. Snapping every colour that way means a picture shows on screen exactly as it is stored.
uint16_t ToRgb565(Rgb c);
Rgb FromRgb565(uint16_t v);
Rgb Snap(Rgb c);
Rgb Hex(uint32_t rrggbb);              // snapped
Rgb Mix(Rgb a, Rgb b, double t);       // snapped, t = 0 gives a

// Keys of the game: transparent in the font sheet, and in keyed blits (the selector).
constexpr Rgb kFontKey{255, 0, 0};
constexpr Rgb kBlitKey{0, 0, 255};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  // Alpha only matters for the icon pictures; everything else is opaque.
  std::vector<uint8_t> alpha;

  Image() = default;
  Image(int w, int h, Rgb fill = {});
  Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void Set(int x, int y, Rgb c) {
    if (Inside(x, y)) at(x, y) = c;
  }
  bool Opaque(int x, int y) const { return alpha.empty() || alpha[static_cast<size_t>(y) * width + x] != 0; }
  void Paste(const Image& src, int x, int y);
  Image Scaled(int factor) const;
  size_t CountColours() const;
};

// Writes a palette PNG (at most 256 colours, palette in order of first use, so the output is the
// same on every run); transparent pixels of an image with alpha get a transparent entry.
// Throws std::runtime_error naming the file on failure.
void WritePng(const std::string& path, const Image& image);
// Reads any PNG; a picture wider or taller than kMaxPngSide is refused before anything is
// allocated for it. Throws std::runtime_error naming the file on failure.
constexpr unsigned kMaxPngSide = 4096;
Image ReadPng(const std::string& path);

}  // namespace artgen
