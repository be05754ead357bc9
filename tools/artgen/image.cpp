/*
 * Holds the colour arithmetic and picture operations of the generator, and moves pictures to and
 * from PNG files. Hex and Mix pass their results through Snap, a round trip by way of RGB565, so
 * the colours they give are ones a 16-bit screen can show. An empty alpha vector means a fully
 * opaque picture, a rule that Paste, Scaled, WritePng and ReadPng all follow.
 */
#include "tools/artgen/image.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/disk/png_file.h"
#include "platform/disk/rgb565.h"

namespace artgen {

uint16_t ToRgb565(Rgb c) {
  // Red takes bits 11 to 15, green 5 to 10, blue 0 to 4: ff9800 gives 31, 38 and 0, packed as
  // 0xFCC0.
  return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

Rgb FromRgb565(uint16_t v) {
  const disk::Rgb8 c = disk::WidenRgb565(v);
  return Rgb{c.r, c.g, c.b};
}

Rgb Snap(Rgb c) { return FromRgb565(ToRgb565(c)); }

Rgb Hex(uint32_t v) {
  return Snap(Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // q - p is a signed int, so falling channels work too; 0.5 rounds to nearest. From 10 to 20 at t
  // = 0.25 gives 13, before snapping.
  auto lerp = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(p + (q - p) * t + 0.5); };
  return Snap(Rgb{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)});
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

// Set drops pixels outside this image, so src may hang over any edge. The alpha of this image is
// left as it was.
void Image::Paste(const Image& src, int x, int y) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i)
      if (src.Opaque(i, j)) Set(x + i, y + j, src.at(i, j));
}

Image Image::Scaled(int factor) const {
  Image out(width * factor, height * factor);
  if (!alpha.empty()) out.alpha.assign(out.pixels.size(), 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Each source pixel becomes a factor x factor block: at factor 2, columns 4 and 5 both read
      // column 2. The factor must be at least 1.
      out.at(x, y) = at(x / factor, y / factor);
      if (!alpha.empty())
        out.alpha[static_cast<size_t>(y) * out.width + x] = alpha[static_cast<size_t>(y / factor) * width + x / factor];
    }
  return out;
}

size_t Image::CountColours() const {
  std::map<uint32_t, int> seen;
  for (const Rgb& c : pixels) seen[c.r << 16 | c.g << 8 | c.b] = 1;
  return seen.size();
}

void WritePng(const std::string& path, const Image& image) {
  // Palette: transparent first (if any), then colours in order of first use, so the output is the
  // same on every run.
  std::vector<disk::PaletteEntry> palette;
  std::map<uint32_t, uint8_t> index;
  std::vector<uint8_t> indices(image.pixels.size());
  bool has_transparent = false;
  for (uint8_t a : image.alpha) has_transparent |= a == 0;
  // This entry is not put in index, so opaque black gets an entry of its own, and 255 places
  // remain for opaque colours.
  if (has_transparent) palette.push_back({{0, 0, 0, 0}});
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (!image.alpha.empty() && image.alpha[i] == 0) {
      indices[i] = 0;
      continue;
    }
    const Rgb& c = image.pixels[i];
    uint32_t key = c.r << 16 | c.g << 8 | c.b;
    auto it = index.find(key);
    if (it == index.end()) {
      // Checked before the cast below, so the new index is at most 255 and fits in a byte.
      if (palette.size() == 256) throw std::runtime_error(path + ": more than 256 colours");
      it = index.emplace(key, static_cast<uint8_t>(palette.size())).first;
      palette.push_back({{c.r, c.g, c.b, 255}});
    }
    indices[i] = it->second;
  }
  std::string why;
  if (!disk::WritePalettePng(path, image.width, image.height, indices, palette, &why))
    throw std::runtime_error(path + ": " + why);
}

Image ReadPng(const std::string& path) {
  disk::RgbaPicture picture;
  std::string why;
  if (!disk::ReadRgbaPng(path, kMaxPngSide, &picture, &why)) throw std::runtime_error(path + ": " + why);
  const std::vector<uint8_t>& rgba = picture.rgba;
  Image image(picture.width, picture.height);
  bool any_transparent = false;
  std::vector<uint8_t> alpha(image.pixels.size());
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = Rgb{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    // Alpha becomes all or nothing: 127 turns transparent, 128 opaque.
    alpha[i] = rgba[i * 4 + 3] >= 128 ? 255 : 0;
    any_transparent |= alpha[i] == 0;
  }
  // A picture without transparent pixels keeps alpha empty, the form for opaque images.
  if (any_transparent) image.alpha = std::move(alpha);
  return image;
}

}  // namespace artgen
