/*
 * Picks one picture from a .ico image in memory and turns it into ARGB pixels. DecodeIcon reads
 * the directory and chooses an entry; DecodeEntry then takes size and depth from the bitmap's own
 * header, so the directory's figures for these only guide the choice. Failures return false with a
 * reason in *error and leave *icon untouched, as it is written only after the last check.
 */
#include "platform/sdl/icon.h"

namespace platform::sdl {

namespace {

uint32_t Read32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

struct Entry {
  int width;
  int height;
  int bits;
  size_t offset;
  size_t bytes;
};

bool DecodeEntry(const uint8_t* image, size_t size, const Entry& entry, IconPixels* icon,
                 std::string* error) {
  // The offset is compared first so that the subtraction cannot wrap. The 40 bytes cover every
  // header field read below.
  if (entry.offset > size || entry.bytes > size - entry.offset || entry.bytes < 40) {
    return Fail(error, "icon entry lies outside the image");
  }
  const uint8_t* header = image + entry.offset;
  if (header[0] == 0x89 && header[1] == 'P') {
    return Fail(error, "PNG icon entries are not supported");
  }
  uint32_t headerSize = Read32(header);
  int32_t width = static_cast<int32_t>(Read32(header + 4));
  int32_t height = static_cast<int32_t>(Read32(header + 8));  // colour rows and mask rows
  uint16_t bits = Read16(header + 14);
  uint32_t compression = Read32(header + 16);
  uint32_t used = Read32(header + 32);
  if (headerSize < 40 || headerSize > entry.bytes || compression != 0) {
    return Fail(error, "icon entry has no plain bitmap header");
  }
  // The stored height counts both bitmaps: 64 means 32 rows of picture.
  if (width <= 0 || width > 256 || height <= 0 || height % 2 != 0 || height / 2 > 256) {
    return Fail(error, "icon entry has a bad size");
  }
  if (bits != 1 && bits != 4 && bits != 8) {
    return Fail(error, "only colour-mapped icon entries are decoded");
  }
  int rows = height / 2;
  // Zero colours used means a full palette, 16 at 4 bits; larger counts are cut to that.
  size_t colours = used != 0 && used < (1u << bits) ? used : (1u << bits);
  // Rows are padded to 4 bytes: 20 pixels at 4 bits are 80 bits, so 12 bytes, and their mask row
  // takes 4.
  size_t colourStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  size_t needed = headerSize + colours * 4 + colourStride * rows + maskStride * rows;
  if (needed > entry.bytes) {
    return Fail(error, "icon entry is shorter than its bitmaps");
  }
  const uint8_t* palette = header + headerSize;
  const uint8_t* pixels = palette + colours * 4;
  const uint8_t* mask = pixels + colourStride * rows;
  icon->width = width;
  icon->height = rows;
  icon->argb.assign(static_cast<size_t>(width) * rows, 0);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* colourRow = pixels + colourStride * (rows - 1 - y);  // rows are bottom-up
    const uint8_t* maskRow = mask + maskStride * (rows - 1 - y);
    for (int x = 0; x < width; ++x) {
      size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12, so byte 1
      // is shifted by 0 and its low half kept.
      unsigned index = (colourRow[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
      uint32_t argb = 0;
      // An index past the palette stays transparent, since its colour would be read from beyond
      // the palette's end.
      if (!transparent && index < colours) {
        const uint8_t* quad = palette + index * 4;  // blue, green, red, reserved
        argb = 0xFF000000u | static_cast<uint32_t>(quad[2]) << 16 |
               static_cast<uint32_t>(quad[1]) << 8 | quad[0];
      }
      icon->argb[static_cast<size_t>(y) * width + x] = argb;
    }
  }
  return true;
}

}  // namespace

bool DecodeIcon(const uint8_t* image, size_t size, int wantedSize, int wantedBits, IconPixels* icon,
                std::string* error) {
  if (image == nullptr || size < 6 || Read16(image) != 0 || Read16(image + 2) != 1) {
    return Fail(error, "not an icon image");
  }
  size_t count = Read16(image + 4);
  if (count == 0 || 6 + count * 16 > size) {
    return Fail(error, "icon directory is cut short");
  }
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = image + 6 + i * 16;
    Entry entry;
    // A byte cannot hold 256, so 0 stands for it.
    entry.width = record[0] == 0 ? 256 : record[0];
    entry.height = record[1] == 0 ? 256 : record[1];
    entry.bits = Read16(record + 6);
    if (entry.bits == 0) {
      // Some writers leave the depth at 0 and give only the colour count.
      entry.bits = record[2] == 2 ? 1 : record[2] == 16 ? 4 : 8;
    }
    entry.bytes = Read32(record + 8);
    entry.offset = Read32(record + 12);
    entries.push_back(entry);
  }
  const Entry* best = nullptr;
  for (const Entry& entry : entries) {
    // The search runs on, so the last of several equal matches is taken.
    if (entry.width == wantedSize && entry.height == wantedSize && entry.bits == wantedBits) {
      best = &entry;
    }
  }
  if (best == nullptr) {
    for (const Entry& entry : entries) {
      // Width decides before depth: 48 pixels at 4 bits beats 32 at 8. On a full tie the earlier
      // entry stays.
      if (entry.bits <= 8 && (best == nullptr || entry.width > best->width ||
                              (entry.width == best->width && entry.bits > best->bits))) {
        best = &entry;
      }
    }
  }
  if (best == nullptr) {
    return Fail(error, "no colour-mapped icon entry");
  }
  return DecodeEntry(image, size, *best, icon, error);
}

}  // namespace platform::sdl
