// Formats trace lines and works out the frames' checksums.
#include "platform/runner/trace.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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

uint32_t FrameCrcs::Next(const uint16_t* pixels, const uint8_t* mayHaveChanged) {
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
  if (mayHaveChanged == nullptr) {
    if (std::memcmp(last_.data(), pixels, count * sizeof *pixels) == 0) return crc_;
  } else if (std::find_if(mayHaveChanged, mayHaveChanged + height_, [](uint8_t flag) { return flag != 0; }) ==
             mayHaveChanged + height_) {
    return crc_;  // nothing was written
  }
  const size_t rowBytes = static_cast<size_t>(width_) * sizeof *pixels;
  int firstChanged = -1;
  for (int row = 0; row <= height_; ++row) {
    const size_t at = static_cast<size_t>(row) * width_;
    const bool changed = row < height_ && (mayHaveChanged == nullptr || mayHaveChanged[row] != 0) &&
                         std::memcmp(&last_[at], pixels + at, rowBytes) != 0;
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

// A trace line put together in a buffer of its own, piece by piece, and made a string once.
class LineWriter {
 public:
  void Text(const char* text) {
    while (*text != 0) Char(*text++);
  }
  void Text(const std::string& text) {
    for (char c : text) Char(c);
  }
  void Char(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  // As std::to_string writes it.
  void Number(long long value) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Char('-');
    while (count > 0) Char(digits[--count]);
  }
  // `"key": value, ` with the number written in full, whatever its size.
  void Field(const char* key, long long value) {
    Char('"');
    Text(key);
    Text("\": ");
    Number(value);
    Text(", ");
  }
  std::string Done() {
    Flush();
    return std::move(line_);
  }

 private:
  void Flush() {
    line_.append(buffer_, used_);
    used_ = 0;
  }
  char buffer_[512];
  size_t used_ = 0;
  std::string line_;
};

}  // namespace

std::string TraceLine(const FrameRecord& r) {
  LineWriter line;
  line.Char('{');
  line.Field("frame", r.frame);
  line.Field("ran", r.ran);
  line.Field("screen", r.screen);
  line.Field("state", r.state);
  line.Field("level", r.level);
  line.Field("flips", r.flips);
  line.Field("playFrames", r.playFrames);
  line.Field("seconds", r.playFrames / 30);
  line.Text("\"selector\": [");
  for (int i = 0; i < 5; ++i) {
    if (i > 0) line.Text(", ");
    line.Number(r.selector[i]);
  }
  line.Text("], ");
  line.Field("listTop", r.listTop);
  line.Text("\"board\": [");
  for (int y = 0; y < 8; ++y) {
    if (y > 0) line.Text(", ");
    line.Char('"');
    line.Text(r.board[y]);
    line.Char('"');
  }
  line.Text("], \"sounds\": [");
  for (size_t i = 0; i < r.sounds.size(); ++i) {
    if (i > 0) line.Text(", ");
    line.Char('"');
    line.Text(r.sounds[i]);
    line.Char('"');
  }
  line.Text("], \"quit\": ");
  line.Number(r.quit);
  line.Text(", \"crc\": \"");
  static const char kHex[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) line.Char(kHex[(r.crc >> shift) & 0xF]);
  line.Text("\"}");
  return line.Done();
}

std::string EndLine(const std::string& reason, int frames) {
  return "{\"end\": \"" + reason + "\", \"frames\": " + std::to_string(frames) + "}";
}

}  // namespace runner
