#pragma once

#include <cstdint>

// A 16-bit pixel: red in the top 5 bits, green in the middle 6, blue in the low 5.
typedef uint16_t Rgb565;
