// The display: opened full screen with the window, one whole copy of the back buffer per frame.
#pragma once

#include "platform/platform.h"

extern LONG DisplayXPitch;
extern LONG DisplayYPitch;
// What the display reported when it was opened: the copy writes only what fits in this extent,
// and only to 16-bit pixels.
extern DWORD DisplayWidth;
extern DWORD DisplayHeight;
extern LONG DisplayBitsPerPixel;
// 1 from OpenDisplay to CloseDisplay; nothing is copied to a closed display.
extern int DisplayIsOpen;

void OpenDisplay(HWND window);
void CloseDisplay();
void CopyToDisplay();
// Copies the frame, then dispatches every waiting message up to a WM_PAINT.
void PresentFrame();
