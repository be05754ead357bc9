// Formats trace lines and works out the frames' checksums.
#include "platform/runner/trace.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace runner {

namespace {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// zlib's crc32 over pixels as little-endian bytes, going on from `crc`.
uLong CrcOfPixels(uLong crc, const uint16_t* pixels, size_t count, bool asTheyLie) {
  if (asTheyLie) {
    return crc32_z(crc, reinterpret_cast<const Bytef*>(pixels), count * sizeof *pixels);
  }
  uint8_t chunk[1024];
  size_t filled = 0;
  for (size_t i = 0; i < count; ++i) {
    chunk[filled++] = static_cast<uint8_t>(pixels[i] & 0xFF);
    chunk[filled++] = static_cast<uint8_t>(pixels[i] >> 8);
    if (filled == sizeof chunk) {
      crc = crc32(crc, chunk, static_cast<uInt>(filled));
      filled = 0;
    }
  }
  return crc32(crc, chunk, static_cast<uInt>(filled));
}

}  // namespace

uint32_t FrameCrc(const uint16_t* pixels, size_t count) {
  return static_cast<uint32_t>(CrcOfPixels(crc32(0L, Z_NULL, 0), pixels, count, kLittleEndianHost));
}

uint32_t PortableFrameCrc(const uint16_t* pixels, size_t count) {
  return static_cast<uint32_t>(CrcOfPixels(crc32(0L, Z_NULL, 0), pixels, count, false));
}

FrameCrcs::FrameCrcs(int width, int height) : width_(width), height_(height) {}

uint32_t FrameCrcs::Next(const uint16_t* pixels) {
  const size_t count = static_cast<size_t>(width_) * height_;
  if (!started_) {
    // Made on first use, so that a run without a trace pays nothing for it.
    started_ = true;
    last_.assign(pixels, pixels + count);
    difference_.resize(count);
    // Row by row from the bottom: each row's carry is the one below it carried one row further.
    const uLong oneRow = crc32_combine_gen(static_cast<z_off_t>(width_ * sizeof *pixels));
    carryAfterRow_.assign(static_cast<size_t>(height_), crc32_combine_gen(0));
    for (int row = height_ - 2; row >= 0; --row) {
      carryAfterRow_[row] = crc32_combine_op(carryAfterRow_[row + 1], 0, oneRow);
    }
    crc_ = FrameCrc(pixels, count);
    return crc_;
  }
  if (std::memcmp(last_.data(), pixels, count * sizeof *pixels) == 0) {
    return crc_;
  }
  const size_t rowBytes = static_cast<size_t>(width_) * sizeof *pixels;
  int firstChanged = -1;
  for (int row = 0; row <= height_; ++row) {
    const size_t at = static_cast<size_t>(row) * width_;
    const bool changed = row < height_ && std::memcmp(&last_[at], pixels + at, rowBytes) != 0;
    if (changed && firstChanged < 0) {
      firstChanged = row;
    } else if (!changed && firstChanged >= 0) {
      crc_ ^= Changed(pixels, firstChanged, row - 1);
      firstChanged = -1;
    }
  }
  return crc_;
}

// The register that the difference over rows first..last leaves, carried to the frame's end; the
// rows are then the new ones.
uint32_t FrameCrcs::Changed(const uint16_t* pixels, int firstRow, int lastRow) {
  const size_t from = static_cast<size_t>(firstRow) * width_;
  const size_t to = static_cast<size_t>(lastRow + 1) * width_;
  for (size_t i = from; i < to; ++i) {
    difference_[i] = static_cast<uint16_t>(last_[i] ^ pixels[i]);
  }
  std::memcpy(&last_[from], pixels + from, (to - from) * sizeof *pixels);
  // zlib's crc32 inverts the register before and after; starting from all ones and inverting the
  // result gives the bare register of the bytes from zero.
  const uLong bare = CrcOfPixels(0xFFFFFFFFUL, &difference_[from], to - from, kLittleEndianHost) ^
                     0xFFFFFFFFUL;
  return static_cast<uint32_t>(crc32_combine_op(bare, 0, carryAfterRow_[lastRow]));
}

namespace {

// `"key": value, ` with the number written in full, whatever its size.
void Field(std::string* line, const char* key, long long value) {
  *line += '"';
  *line += key;
  *line += "\": ";
  *line += std::to_string(value);
  *line += ", ";
}

}  // namespace

std::string TraceLine(const FrameRecord& r) {
  std::string line = "{";
  Field(&line, "frame", r.frame);
  Field(&line, "ran", r.ran);
  Field(&line, "screen", r.screen);
  Field(&line, "state", r.state);
  Field(&line, "level", r.level);
  Field(&line, "flips", r.flips);
  Field(&line, "playFrames", r.playFrames);
  Field(&line, "seconds", r.playFrames / 30);
  line += "\"selector\": [";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) line += ", ";
    line += std::to_string(r.selector[i]);
  }
  line += "], ";
  Field(&line, "listTop", r.listTop);
  line += "\"board\": [";
  for (int y = 0; y < 8; ++y) {
    if (y > 0) line += ", ";
    line += '"';
    line += r.board[y];
    line += '"';
  }
  line += "], \"sounds\": [";
  for (size_t i = 0; i < r.sounds.size(); ++i) {
    if (i > 0) line += ", ";
    line += '"' + r.sounds[i] + '"';
  }
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(r.crc));
  line += "], \"quit\": " + std::to_string(r.quit) + ", \"crc\": \"" + crc + "\"}";
  return line;
}

std::string EndLine(const std::string& reason, int frames) {
  return "{\"end\": \"" + reason + "\", \"frames\": " + std::to_string(frames) + "}";
}

}  // namespace runner
