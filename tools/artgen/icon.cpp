#include "tools/artgen/icon.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "tools/artgen/bytes.h"
#include "tools/artgen/paint.h"
#include "tools/artgen/pictures.h"

namespace artgen {

namespace {

// A 3 x 3 board, a plus of lit cells, the selector round the middle one, on a rounded plate.
Image DrawIcon(int size, bool many_colours) {
  Image img(size, size, Hex(0x000000));
  img.alpha.assign(img.pixels.size(), 0);
  Image plate(size, size, Hex(0x000000));
  const Rgb grout = Hex(0x080C20), rim = Hex(0x6878B0), gold = Hex(0xFFD040);
  FillRounded(plate, 0, 0, size, size, size >= 32 ? 4 : 2, rim);
  FillRounded(plate, 1, 1, size - 2, size - 2, size >= 32 ? 3 : 1, grout);
  int cell = size >= 32 ? 9 : 4, x0 = size >= 32 ? 2 : 1;
  const char* pattern = ".#.###.#.";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      bool on = pattern[r * 3 + c] == '#';
      int x = x0 + c * (cell + 1), y = x0 + r * (cell + 1);
      if (many_colours) {
        Image tile = CellTile(cell + 2, on);  // its 1-pixel grout border lands on the plate's grout
        for (int j = 1; j < cell + 1; ++j)
          for (int i = 1; i < cell + 1; ++i) plate.at(x + i - 1, y + j - 1) = tile.at(i, j);
      } else {
        Rgb body = on ? Hex(0x30D048) : Hex(0x2850C0);
        Rgb light = on ? Hex(0xC0FFB0) : Hex(0x7098F0);
        FillRect(plate, x, y, cell, cell, body);
        if (cell > 4) {
          FillRect(plate, x, y, cell, 1, light);
          FillRect(plate, x, y, 1, cell, light);
        } else {
          plate.at(x, y) = light;  // at this size a full edge swamps the cell
        }
      }
    }
  // The selector: a gold ring in the grout round the middle cell.
  int s = x0 + cell;
  FrameRect(plate, s, s, cell + 2, cell + 2, gold);
  if (size >= 32) FrameRect(plate, s - 1, s - 1, cell + 4, cell + 4, Hex(0x201000));
  Image shape(size, size, Hex(0x000000));
  FillRounded(shape, 0, 0, size, size, size >= 32 ? 4 : 2, Hex(0xFFFFFF));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (shape.at(x, y) == Hex(0xFFFFFF)) {
        img.at(x, y) = plate.at(x, y);
        img.alpha[static_cast<size_t>(y) * size + x] = 255;
      }
  return img;
}

std::vector<uint8_t> EncodeDib(const IconPicture& p) {
  const Image& img = p.image;
  int colours = 1 << p.bits;
  // Transparent pixels need black under their set mask bit, so that they leave the screen alone.
  std::vector<Rgb> palette;
  std::map<uint32_t, int> index;
  bool any_transparent = false;
  for (uint8_t a : img.alpha) any_transparent |= a == 0;
  if (any_transparent) {
    palette.push_back(Rgb{});
    index[0] = 0;
  }
  std::vector<int> pixel(img.pixels.size(), 0);
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    if (!img.Opaque(static_cast<int>(i % img.width), static_cast<int>(i / img.width))) continue;
    const Rgb& c = img.pixels[i];
    uint32_t key = c.r << 16 | c.g << 8 | c.b;
    auto it = index.find(key);
    if (it == index.end()) {
      if (static_cast<int>(palette.size()) == colours)
        throw std::runtime_error(p.name + ": more than " + std::to_string(colours) + " colours for a " +
                                 std::to_string(p.bits) + "-bit icon");
      it = index.emplace(key, static_cast<int>(palette.size())).first;
      palette.push_back(c);
    }
    pixel[i] = it->second;
  }
  int xor_stride = (img.width * p.bits + 31) / 32 * 4;
  int and_stride = (img.width + 31) / 32 * 4;
  std::vector<uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(img.width));
  Put32(v, static_cast<uint32_t>(img.height * 2));  // XOR and AND bitmaps together
  Put16(v, 1);
  Put16(v, static_cast<uint32_t>(p.bits));
  Put32(v, 0);  // BI_RGB
  Put32(v, static_cast<uint32_t>((xor_stride + and_stride) * img.height));
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  for (int i = 0; i < colours; ++i) {
    Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{};
    v.insert(v.end(), {c.b, c.g, c.r, 0});
  }
  for (int y = img.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(xor_stride, 0);
    for (int x = 0; x < img.width; ++x) {
      int idx = pixel[static_cast<size_t>(y) * img.width + x];
      if (p.bits == 8) row[x] = static_cast<uint8_t>(idx);
      else row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? idx << 4 : idx);
    }
    v.insert(v.end(), row.begin(), row.end());
  }
  for (int y = img.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(and_stride, 0);
    for (int x = 0; x < img.width; ++x)
      if (!img.Opaque(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

}  // namespace

std::vector<IconPicture> AllIconPictures() {
  return {{"icon32x32_16", DrawIcon(32, false), 4},
          {"icon16x16_16", DrawIcon(16, false), 4},
          {"icon32x32_256", DrawIcon(32, true), 8},
          {"icon16x16_256", DrawIcon(16, true), 8}};
}

std::vector<uint8_t> EncodeIco(const std::vector<IconPicture>& pictures) {
  std::vector<std::vector<uint8_t>> dibs;
  for (const IconPicture& p : pictures) {
    if (p.bits != 4 && p.bits != 8) throw std::runtime_error(p.name + ": icons here are 4 or 8 bits per pixel");
    if (p.image.width < 1 || p.image.width > 256 || p.image.height != p.image.width)
      throw std::runtime_error(p.name + ": an icon picture is square, 1 to 256 pixels");
    dibs.push_back(EncodeDib(p));
  }
  std::vector<uint8_t> v;
  Put16(v, 0);
  Put16(v, 1);  // icon
  Put16(v, static_cast<uint32_t>(pictures.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const IconPicture& p = pictures[i];
    v.push_back(static_cast<uint8_t>(p.image.width == 256 ? 0 : p.image.width));
    v.push_back(static_cast<uint8_t>(p.image.height == 256 ? 0 : p.image.height));
    v.push_back(static_cast<uint8_t>(p.bits == 4 ? 16 : 0));
    v.push_back(0);
    Put16(v, 1);
    Put16(v, static_cast<uint32_t>(p.bits));
    Put32(v, static_cast<uint32_t>(dibs[i].size()));
    Put32(v, offset);
    offset += static_cast<uint32_t>(dibs[i].size());
  }
  for (const auto& dib : dibs) v.insert(v.end(), dib.begin(), dib.end());
  return v;
}

std::string IconResourceSource(const std::vector<uint8_t>& ico, int id, const std::string& from) {
  std::string s;
  s += "// The window icon, made by razezade-artgen from " + from + " when the game is built. Do not edit.\n";
  s += "#include <cstddef>\n#include <cstdint>\n\n#include \"platform/resources.h\"\n\nnamespace {\n\n";
  s += "const uint8_t kIcon[" + std::to_string(ico.size()) + "] = {";
  char buf[16];
  for (size_t i = 0; i < ico.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", ico[i]);
    s += buf;
  }
  s += "\n};\n\n";
  s += "[[maybe_unused]] const bool kIconRegistered =\n    platform::RegisterResource(platform::kResourceGroupIcon, " +
       std::to_string(id) + ", kIcon, sizeof kIcon);\n\n}  // namespace\n";
  return s;
}

}  // namespace artgen
