// The display: opened full screen with the window, one whole copy of the back buffer per frame.
#pragma once

#include "platform/platform.h"

extern LONG DisplayXPitch;
extern LONG DisplayYPitch;

void OpenDisplay(HWND window);
void CloseDisplay();
void CopyToDisplay();
// Copies the frame, then dispatches every waiting message up to a WM_PAINT.
void PresentFrame();
