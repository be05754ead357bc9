#include "assets/picture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/pack.h"

namespace {

constexpr int ColourMapOffset = 18;
constexpr int PixelIndexOffset = 786;
constexpr int PictureTrailerBytes = 788;  // header, colour map and the two bytes after the pixels

Rgb565 ToRgb565(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<Rgb565>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

}  // namespace

bool DecodePicture(const char* name, int w, int h, Rgb565* target) {
  if (w < 0 || h < 0 || target == nullptr) return false;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t bytes = pixels + PictureTrailerBytes;
  if (bytes > 0xFFFFFFFFu) return false;
  uint8_t* work = static_cast<uint8_t*>(calloc(bytes, 1));
  if (work == nullptr) return false;

  const HANDLE data = FindPackEntry(name);
  if (data == INVALID_HANDLE_VALUE) {
    free(work);
    return false;
  }
  // One read of the whole picture. Whatever a short read leaves unfilled is zero, so a damaged
  // pack decodes to the same picture every time.
  DWORD got = 0;
  if (!ReadFile(data, work, static_cast<DWORD>(bytes), &got, nullptr)) got = 0;
  if (got < bytes) memset(work + got, 0, bytes - got);

  Rgb565 colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = work + ColourMapOffset + 3 * i;
    colours[i] = ToRgb565(entry[0], entry[1], entry[2]);
  }
  // Rows are stored bottom-up; the header is never consulted, the caller's size decides.
  for (int r = 0; r < h; ++r) {
    const uint8_t* stored = work + PixelIndexOffset + static_cast<size_t>(h - 1 - r) * w;
    Rgb565* row = target + static_cast<size_t>(r) * w;
    for (int c = 0; c < w; ++c) row[c] = colours[stored[c]];
  }
  free(work);
  return true;
}
