// Numbers as the counters and the records show them: right-aligned in a field of spaces, a minus
// sign for a negative value, the field growing when the digits need more room.
#pragma once

#include <cstdint>

// Room for any 32-bit value, sign and terminating NUL included, in any field up to 11.
constexpr int NumberTextSize = 16;
constexpr int NumberFieldMax = NumberTextSize - 1;

// text receives what printf's "%<width>d" makes of value (width 0 to NumberFieldMax).
void FormatNumber(int32_t value, int width, char* text);
