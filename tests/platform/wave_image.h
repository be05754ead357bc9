// Little-endian bytes and WAV images, for the tests of what reads them: the live devices' WAV
// reading, the desktop's audio and its icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rz_test {

inline void Put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
// Byte by byte: GCC's release build sees a four-byte range insert as an overflow.
inline void PutTag(std::vector<uint8_t>* out, const char* tag) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(tag[i]));
}

struct WaveShape {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  uint32_t dataBytes = 8;     // what the data chunk claims
  size_t dataPresent = 8;     // what is really there: bytes 0x10, 0x11, ...
  std::vector<uint8_t> data;  // or these bytes, claimed as they are
  bool junkFirst = false;     // an odd-sized chunk before fmt, padded
  bool dataFirst = false;
  bool secondData = false;  // another data chunk after the first, of 4 bytes of 0x80
  int riffSlack = 0;        // added to the RIFF size
};

inline std::vector<uint8_t> MakeWave(const WaveShape& shape) {
  std::vector<uint8_t> body;
  PutTag(&body, "WAVE");
  if (shape.junkFirst) {
    PutTag(&body, "LIST");
    Put32(&body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
  }
  std::vector<uint8_t> fmt;
  PutTag(&fmt, "fmt ");
  Put32(&fmt, 16);
  Put16(&fmt, shape.format);
  Put16(&fmt, shape.channels);
  Put32(&fmt, shape.rate);
  Put32(&fmt, shape.rate * shape.channels * shape.bits / 8);
  Put16(&fmt, static_cast<uint16_t>(shape.channels * shape.bits / 8));
  Put16(&fmt, shape.bits);
  std::vector<uint8_t> data;
  PutTag(&data, "data");
  if (shape.data.empty()) {
    Put32(&data, shape.dataBytes);
    for (size_t i = 0; i < shape.dataPresent; ++i)
      data.push_back(static_cast<uint8_t>(0x10 + i));
  } else {
    Put32(&data, static_cast<uint32_t>(shape.data.size()));
    data.insert(data.end(), shape.data.begin(), shape.data.end());
  }
  if (shape.dataFirst) {
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), fmt.begin(), fmt.end());
  } else {
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), data.begin(), data.end());
  }
  if (shape.secondData) {
    PutTag(&body, "data");
    Put32(&body, 4);
    body.insert(body.end(), 4, 0x80);
  }
  std::vector<uint8_t> image;
  PutTag(&image, "RIFF");
  Put32(&image, static_cast<uint32_t>(body.size() + shape.riffSlack));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// A PCM image of `frames` frames, every sample `value` (8 or 16 bits).
inline std::vector<uint8_t> ConstantWave(uint32_t rate, uint16_t channels, uint16_t bits,
                                         int frames, int value) {
  WaveShape shape;
  shape.rate = rate;
  shape.channels = channels;
  shape.bits = bits;
  for (int i = 0; i < frames * channels; ++i) {
    if (bits == 8) {
      shape.data.push_back(static_cast<uint8_t>(value));
    } else {
      Put16(&shape.data, static_cast<uint16_t>(static_cast<int16_t>(value)));
    }
  }
  return MakeWave(shape);
}

}  // namespace rz_test
