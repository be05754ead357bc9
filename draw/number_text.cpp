// Written out digit by digit: the counters are drawn every frame, and a formatted print per
// number costs more than the glyphs it names.
#include "draw/number_text.h"

void FormatNumber(int32_t value, int width, char* text) {
  char digits[NumberTextSize];
  int count = 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[count++] = '-';
  if (width > NumberFieldMax) width = NumberFieldMax;
  int at = 0;
  for (int pad = width - count; pad > 0; --pad) text[at++] = ' ';
  while (count > 0) text[at++] = digits[--count];
  text[at] = 0;
}
