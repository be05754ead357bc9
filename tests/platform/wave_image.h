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

struct WaveSpec {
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

inline std::vector<uint8_t> MakeWave(const WaveSpec& spec) {
  std::vector<uint8_t> body;
  PutTag(&body, "WAVE");
  if (spec.junkFirst) {
    PutTag(&body, "LIST");
    Put32(&body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
  }
  std::vector<uint8_t> fmt;
  PutTag(&fmt, "fmt ");
  Put32(&fmt, 16);
  Put16(&fmt, spec.format);
  Put16(&fmt, spec.channels);
  Put32(&fmt, spec.rate);
  Put32(&fmt, spec.rate * spec.channels * spec.bits / 8);
  Put16(&fmt, static_cast<uint16_t>(spec.channels * spec.bits / 8));
  Put16(&fmt, spec.bits);
  std::vector<uint8_t> data;
  PutTag(&data, "data");
  if (spec.data.empty()) {
    Put32(&data, spec.dataBytes);
    for (size_t i = 0; i < spec.dataPresent; ++i)
      data.push_back(static_cast<uint8_t>(0x10 + i));
  } else {
    Put32(&data, static_cast<uint32_t>(spec.data.size()));
    data.insert(data.end(), spec.data.begin(), spec.data.end());
  }
  if (spec.dataFirst) {
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), fmt.begin(), fmt.end());
  } else {
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), data.begin(), data.end());
  }
  if (spec.secondData) {
    PutTag(&body, "data");
    Put32(&body, 4);
    body.insert(body.end(), 4, 0x80);
  }
  std::vector<uint8_t> image;
  PutTag(&image, "RIFF");
  Put32(&image, static_cast<uint32_t>(body.size() + spec.riffSlack));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// A PCM image of `frames` frames, every sample `value` (8 or 16 bits).
inline std::vector<uint8_t> ConstantWave(uint32_t rate, uint16_t channels, uint16_t bits,
                                         int frames, int value) {
  WaveSpec spec;
  spec.rate = rate;
  spec.channels = channels;
  spec.bits = bits;
  for (int i = 0; i < frames * channels; ++i) {
    if (bits == 8) {
      spec.data.push_back(static_cast<uint8_t>(value));
    } else {
      Put16(&spec.data, static_cast<uint16_t>(static_cast<int16_t>(value)));
    }
  }
  return MakeWave(spec);
}

}  // namespace rz_test
