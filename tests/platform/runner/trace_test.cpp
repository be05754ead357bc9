// The headless trace's lines: the exact bytes for a plain frame, and nothing cut off whatever
// the values are.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/runner/trace.h"

namespace {

runner::FrameRecord Record(int every, uint32_t crc) {
  runner::FrameRecord record;
  record.frame = record.ran = record.screen = record.state = every;
  record.level = record.flips = record.playFrames = record.listTop = record.quit = every;
  for (int& value : record.selector) value = every;
  for (auto& row : record.board) std::strcpy(row, "01010101");
  record.crc = crc;
  return record;
}

std::string Board() {
  std::string board;
  for (int y = 0; y < 8; ++y) board += std::string(y > 0 ? ", " : "") + "\"01010101\"";
  return board;
}

TEST(TraceLine, KeepsItsKeysInOrderAndEveryValueWhole) {
  struct Case {
    int every;
    uint32_t crc;
    const char* number;   // every field as written
    const char* seconds;  // playFrames / 30
    const char* crcText;
  };
  const Case cases[] = {
      {7, 0x0000abcdu, "7", "0", "0000abcd"},
      {INT_MIN, 0xFFFFFFFFu, "-2147483648", "-71582788", "ffffffff"},
      {INT_MAX, 0u, "2147483647", "71582788", "00000000"},
  };
  for (const Case& row : cases) {
    runner::FrameRecord record = Record(row.every, row.crc);
    record.sounds = {"click", "solved"};
    const std::string n = row.number;
    const std::string expected =
        "{\"frame\": " + n + ", \"ran\": " + n + ", \"screen\": " + n + ", \"state\": " + n +
        ", \"level\": " + n + ", \"flips\": " + n + ", \"playFrames\": " + n +
        ", \"seconds\": " + row.seconds + ", \"selector\": [" + n + ", " + n + ", " + n + ", " +
        n + ", " + n + "], \"listTop\": " + n + ", \"board\": [" + Board() +
        "], \"sounds\": [\"click\", \"solved\"], \"quit\": " + n + ", \"crc\": \"" + row.crcText +
        "\"}";
    EXPECT_EQ(runner::TraceLine(record), expected) << row.number;
  }
}

TEST(TraceLine, EndLineNamesTheReasonAndTheFrames) {
  EXPECT_EQ(runner::EndLine("quit", 12), "{\"end\": \"quit\", \"frames\": 12}");
}

// The value the trace documents: zlib's CRC-32 over each pixel's low byte, then its high byte.
uint32_t ByteByByteCrc(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> bytes;
  for (uint16_t pixel : pixels) {
    bytes.push_back(static_cast<uint8_t>(pixel & 0xFF));
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
  }
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Random frames one after another, as screens change them: some unchanged, some with a few runs
// of rows changed in a few pixels or whole, some new from top to bottom, the first and the last
// row included; told which rows were written (those changed and some more, as a drawing layer
// writes rows again with what they held) or not told. Every frame's CRC must be the documented
// one, however it was worked out.
TEST(FrameCrcs, EveryFrameOfARandomSequenceHasTheDocumentedCrc) {
  constexpr int kWidth = 176;
  constexpr int kHeight = 220;
  std::mt19937 random(20);
  std::vector<uint16_t> frame(kWidth * kHeight);
  std::vector<uint8_t> written(kHeight);
  runner::FrameCrcs crcs(kWidth, kHeight);
  for (int step = 0; step < 900; ++step) {
    std::fill(written.begin(), written.end(), 0);
    auto set = [&](int row, int x, uint16_t value) {
      frame[row * kWidth + x] = value;
      written[row] = 1;
    };
    const int kind = static_cast<int>(random() % 4);
    if (kind == 1) {
      for (int runs = 1 + static_cast<int>(random() % 4); runs > 0; --runs) {
        const int first = static_cast<int>(random() % kHeight);
        const int last = std::min<int>(kHeight - 1, first + static_cast<int>(random() % 30));
        for (int pixels = 1 + static_cast<int>(random() % 40); pixels > 0; --pixels) {
          const int row = first + static_cast<int>(random() % (last - first + 1));
          set(row, static_cast<int>(random() % kWidth), static_cast<uint16_t>(random()));
        }
      }
    } else if (kind == 2) {
      const int row = step % 2 == 0 ? 0 : kHeight - 1;
      for (int x = 0; x < kWidth; ++x) set(row, x, static_cast<uint16_t>(random()));
    } else if (kind == 3 && step % 7 == 0) {
      for (int i = 0; i < kWidth * kHeight; ++i) set(i / kWidth, i % kWidth, static_cast<uint16_t>(random()));
    }
    for (int extra = static_cast<int>(random() % 6); extra > 0; --extra) written[random() % kHeight] = 1;
    const bool told = step % 3 != 0;
    const uint32_t expected = ByteByByteCrc(frame);
    ASSERT_EQ(crcs.Next(frame.data(), told ? written.data() : nullptr), expected)
        << "frame " << step << ", change kind " << kind << (told ? ", rows told" : "");
    ASSERT_EQ(runner::FrameCrc(frame.data(), frame.size()), expected) << "frame " << step;
    ASSERT_EQ(runner::PortableFrameCrc(frame.data(), frame.size()), expected) << "frame " << step;
  }
}

}  // namespace
