// Message boxes a player can read: one short sentence that says what is wrong and what to do, the
// details after it, every line wrapped to fit the screen (SDL's boxes never wrap by themselves).
#pragma once

#include <string>

namespace platform::sdl {

// Columns of a message box's lines. The X11 box draws in a 12-point font no wider than 10 pixels
// a character, so a line of this many fits a 1024-pixel screen with the box's margins.
constexpr size_t kMessageColumns = 72;
constexpr int kWidestGlyphPixels = 10;

// The text broken at spaces (and, for a word longer than a line, such as a long path, after a
// '/' or anywhere) so that no line is longer than `columns`; its own line breaks stay.
std::string WrapText(const std::string& text, size_t columns = kMessageColumns);

// The headline, an empty line, and the details, wrapped.
std::string MessageBoxText(const std::string& headline, const std::string& details);

}  // namespace platform::sdl
