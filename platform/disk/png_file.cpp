/*
 * Turns pixel arrays into PNG files and PNG files into 8-bit RGBA pictures by way of libpng. The
 * public writers check their input, describe it in a Layout and meet in one routine that encodes
 * to memory and then hands the bytes to OutputFile. Reading goes in stages: open, signature,
 * header, size limit, rows. A libpng error stores its text in a string owned by the caller and
 * jumps back to the latest setjmp, which is why the libpng calls sit in small functions that
 * return false, and why their callers own the buffers and turn the text into *why.
 */
#include "platform/disk/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/disk/output_file.h"
#include "platform/disk/rgb565.h"

namespace disk {

namespace {

// Owns both libpng structures, so they are freed whether encoding succeeds, fails or never starts.
// The info pointer is passed on only when it was created.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// libpng requires that an error handler does not return. The message is copied first because the
// jump abandons the frames that raised it; the target is the setjmp made last on this png.
void ReportPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// What Encode needs to know about the pixels: rows are packed without padding, at 8 bits a channel
// or index. The palette is borrowed and must outlive the call; it is null for RGB.
struct Layout {
  int width;
  int height;
  int colourType;
  int bytesPerPixel;
  const std::vector<PaletteEntry>* palette;  // for PNG_COLOR_TYPE_PALETTE
};

// libpng calls this repeatedly with pieces of the file, in order, so appending rebuilds it whole.
void AppendToBuffer(png_structp png, png_bytep bytes, png_size_t size) {
  auto* buffer = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  buffer->insert(buffer->end(), bytes, bytes + size);
}

void FlushNothing(png_structp) {}

// libpng reports through longjmp, so everything with a destructor lives outside this function.
bool Encode(PngWriter& writer, std::vector<uint8_t>* buffer, const Layout& layout,
            const uint8_t* pixels) {
  // setjmp returns 0 when first called and non-zero when ReportPngError jumps back here, so an
  // error in any libpng call below ends as false.
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_set_write_fn(writer.png, buffer, AppendToBuffer, FlushNothing);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), 8, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.palette != nullptr) {
    // Plain arrays, with nothing to destroy if a jump skips the rest. They hold 256 entries, a
    // limit WritePalettePng enforces before coming here.
    png_color colours[256];
    png_byte alpha[256];
    bool anyAlpha = false;
    const int count = static_cast<int>(layout.palette->size());
    for (int i = 0; i < count; ++i) {
      const PaletteEntry& entry = (*layout.palette)[i];
      colours[i] = png_color{entry[0], entry[1], entry[2]};
      alpha[i] = entry[3];
      anyAlpha |= entry[3] != 0xFF;
    }
    png_set_PLTE(writer.png, writer.info, colours, count);
    // The transparency chunk is written only if some entry is not fully opaque; an opaque palette
    // needs none.
    if (anyAlpha) png_set_tRNS(writer.png, writer.info, alpha, count, nullptr);
  }
  png_write_info(writer.png, writer.info);
  // For RGB at 10 pixels wide a row is 30 bytes, so row 2 starts at byte 60; a palette picture of
  // that width has 10-byte rows.
  const size_t rowBytes = static_cast<size_t>(layout.width) * layout.bytesPerPixel;
  for (int y = 0; y < layout.height; ++y) {
    png_write_row(writer.png, pixels + static_cast<size_t>(y) * rowBytes);
  }
  png_write_end(writer.png, nullptr);
  return true;
}

// The whole file is made in memory first and then written by the one output writer, so that a
// picture that cannot be encoded leaves nothing behind.
bool Write(const std::string& path, const Layout& layout, const uint8_t* pixels,
           OutputStreams streams, std::string* why) {
  std::vector<uint8_t> png;
  std::string pngError;
  bool encoded = false;
  {
    // The inner block ends the writer's life before the output file is opened, while the encoded
    // bytes and the error text outlive it.
    PngWriter writer;
    writer.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, ReportPngError, IgnorePngWarning);
    if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) {
      pngError = "out of memory";
    } else {
      encoded = Encode(writer, &png, layout, pixels);
    }
  }
  if (!encoded) {
    *why = pngError;
    return false;
  }
  OutputFile out;
  if (out.Open(path, streams, why) && out.Write(png.data(), png.size(), why) && out.Commit(why))
    return true;
  // The callers name the file themselves.
  *why = WithoutPath(*why, path);
  return false;
}

// Demands an exact match, since Encode reads rows with no bounds check of its own: a 4 x 2 RGB
// picture must bring 4 * 2 * 3 = 24 bytes. Sides below 1 are refused before the casts to size_t
// could turn a negative into a huge number.
bool SizeFits(int width, int height, size_t bytesPerPixel, size_t have, std::string* why) {
  if (width < 1 || height < 1 ||
      have != static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel) {
    *why = "the pixels do not match a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture";
    return false;
  }
  return true;
}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

bool ReadPngHeader(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  // Everything becomes 8-bit RGBA; no gamma or colour-space change, so colours stay exact.
  png_set_expand(png);
  // Palette and low-depth grey have been expanded by now; 16-bit channels are cut to 8, grey
  // becomes RGB, and pictures without alpha get 0xFF after each pixel.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  // Confirms that the conversions gave four bytes a pixel, which the caller's buffer relies on. A
  // mismatch returns false without any libpng message.
  return png_get_rowbytes(png, info) == std::size_t(header->width) * 4;
}

bool ReadPngRows(png_structp png, png_infop info, png_bytep* rows) {
  // A new setjmp is needed here: the one made in ReadPngHeader became invalid when that function
  // returned.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

}  // namespace

bool ReadRgbaPng(const std::string& path, int maxSide, RgbaPicture* picture, std::string* why) {
  // Opened without waiting and checked to be a regular file before any read: a FIFO would hold
  // the open, a device feed the decoder for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    *why = "not a regular file";
    return false;
  }
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    // A failed fdopen does not take over the descriptor, so it is still to be closed here.
    if (fd >= 0) close(fd);
    *why = "cannot open for reading";
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    *why = "not a PNG file";
    return false;
  }
  // libpng expects to read the signature itself, so the eight bytes just consumed are given back.
  std::rewind(file);
  std::string pngError;
  bool ok = false;
  {
    // The reader's structures are freed on every way out, the file closed after them.
    struct Reader {
      png_structp png = nullptr;
      png_infop info = nullptr;
      ~Reader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    } reader;
    reader.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, ReportPngError, IgnorePngWarning);
    if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
    PngHeader header;
    if (reader.info == nullptr) {
      pngError = "out of memory";
    } else if (!ReadPngHeader(reader.png, reader.info, file, &header)) {
      // An empty text means that no libpng error occurred and the row size check failed.
      if (pngError.empty()) pngError = "unexpected row layout after conversion to RGBA";
    } else if (header.width > static_cast<png_uint_32>(maxSide) ||
               header.height > static_cast<png_uint_32>(maxSide)) {
      std::fclose(file);
      *why = std::to_string(header.width) + " x " + std::to_string(header.height) +
             " is larger than the " + std::to_string(maxSide) + " x " + std::to_string(maxSide) +
             " that the tools read";
      return false;
    } else {
      picture->width = static_cast<int>(header.width);
      picture->height = static_cast<int>(header.height);
      // The size limit has been checked by now, so the header cannot ask for more than maxSide *
      // maxSide * 4 bytes. From here on the picture is changed, even if decoding the rows then
      // fails.
      picture->rgba.assign(static_cast<size_t>(picture->width) * picture->height * 4, 0);
      std::vector<png_bytep> rows(static_cast<size_t>(picture->height));
      for (int y = 0; y < picture->height; ++y) {
        // libpng writes straight into the picture through these pointers: at 10 pixels wide, row 2
        // starts at byte 80.
        rows[y] = picture->rgba.data() + static_cast<size_t>(y) * picture->width * 4;
      }
      ok = ReadPngRows(reader.png, reader.info, rows.data());
    }
  }
  std::fclose(file);
  if (!ok) *why = "bad PNG: " + pngError;
  return ok;
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string* why, OutputStreams streams) {
  if (!SizeFits(width, height, 3, rgb.size(), why)) return false;
  return Write(path, Layout{width, height, PNG_COLOR_TYPE_RGB, 3, nullptr}, rgb.data(), streams,
               why);
}

bool WriteRgb565Png(const std::string& path, const uint16_t* pixels, int width, int height,
                    int scale, std::string* why, OutputStreams streams) {
  // A scale of zero or less is treated as 1. The factor applies to both sides, so 320 x 200 at
  // scale 2 is written as 640 x 400.
  if (scale < 1) scale = 1;
  return WriteRgbPng(path, width * scale, height * scale, WidenToRgb(pixels, width, height, scale),
                     why, streams);
}

bool WritePalettePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<PaletteEntry>& palette,
                     std::string* why) {
  if (!SizeFits(width, height, 1, indices.size(), why)) return false;
  if (palette.empty() || palette.size() > 256) {
    *why = std::to_string(palette.size()) + " palette entries; a PNG palette holds 1 to 256";
    return false;
  }
  // Each index must name an existing entry: with 16 entries, 15 passes and 16 is refused before
  // anything is encoded.
  for (uint8_t index : indices) {
    if (index >= palette.size()) {
      *why = "a pixel names palette entry " + std::to_string(index) + " of " +
             std::to_string(palette.size());
      return false;
    }
  }
  return Write(path, Layout{width, height, PNG_COLOR_TYPE_PALETTE, 1, &palette}, indices.data(),
               OutputStreams::Refused, why);
}

}  // namespace disk
