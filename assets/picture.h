// Colour-mapped TGA pack entries decoded to Rgb565 pictures of the caller's size.
#pragma once

#include "draw/rgb565.h"

bool DecodePicture(const char* name, int w, int h, Rgb565* target);
