// The bitmap font: 45 glyphs in cells of 16 x 40 on one sheet, drawn with a black drop shadow.
#pragma once

#include <cstdint>

#include "draw/rgb565.h"

constexpr int FontSheetWidth = 256;
constexpr int FontSheetHeight = 120;
constexpr Rgb565 FontKeyColour = 0xF800;

extern Rgb565* FontSheet;  // 256 x 120, null until LoadFont
extern const char FontAlphabet[];
extern uint8_t GlyphMap[256];

void LoadFont(const char* name);
void ReleaseFont();
void DrawGlyph(char ch, int x, int y, Rgb565* target);
void DrawGlyphScaled(char ch, int w, int h, int x, int y, Rgb565* target);
void DrawText(const char* text, int x, int y, Rgb565* target);
void DrawTextScaled(const char* text, int w, int h, int x, int y, Rgb565* target);
