// The headless trace's lines: the exact bytes for a plain frame, and nothing cut off whatever
// the values are.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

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

}  // namespace
