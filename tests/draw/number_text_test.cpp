// Numbers on screen: the same text as printf's "%3d" and "%4d" for every value a counter or a
// record can hold, records files being taken as they are.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "draw/number_text.h"

namespace {

std::string Printed(int32_t value, int width) {
  char text[64];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

std::string Formatted(int32_t value, int width) {
  char text[NumberTextSize + 8];
  std::memset(text, '#', sizeof text);
  FormatNumber(value, width, text);
  EXPECT_EQ(text[NumberTextSize], '#') << "wrote past the text for " << value;
  return text;
}

TEST(NumberText, MatchesPrintfOnEveryValueNearZeroAndAtTheEnds) {
  for (int width : {3, 4}) {
    SCOPED_TRACE(width);
    // Every counter value, every time in seconds and every flip count the game can reach, and
    // negatives as a damaged records file may hold them.
    for (int32_t value = -120000; value <= 1200000; ++value) {
      ASSERT_EQ(Formatted(value, width), Printed(value, width)) << value;
    }
    for (int32_t value : {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -999999999, -1000000000,
                          999999999, 1000000000, -99, -100, -999, -1000, 99, 100, 999, 1000}) {
      ASSERT_EQ(Formatted(value, width), Printed(value, width)) << value;
    }
  }
}

TEST(NumberText, MatchesPrintfOnRandomValuesAndFieldWidths) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int32_t> any(INT_MIN, INT_MAX);
  std::uniform_int_distribution<int> width(0, NumberFieldMax);
  for (int n = 0; n < 300000; ++n) {
    const int32_t value = any(random) >> (n % 31);  // magnitudes of every length
    const int w = width(random);
    ASSERT_EQ(Formatted(value, w), Printed(value, w)) << value << " in " << w;
  }
}

}  // namespace
