// The display: opened full screen with the main window, one whole copy of the back buffer per
// frame, and the message dispatch that lets key messages in between two frames.
#include "shell/display.h"

#include <cstdint>
#include <cstring>

#include "draw/back_buffer.h"

LONG DisplayXPitch = 0;
LONG DisplayYPitch = 0;
DWORD DisplayWidth = 0;
DWORD DisplayHeight = 0;
LONG DisplayBitsPerPixel = 0;
int DisplayIsOpen = 0;

namespace {

// For a display with its rows running upwards the first row starts this far after the frame
// address.
constexpr intptr_t BottomUpRowOffset = 440;

// Pixels are 16-bit stores, so a pitch loses its lowest bit: 353 becomes 352, -3 becomes -4.
intptr_t PixelStep(LONG pitch) {
  return static_cast<intptr_t>(static_cast<LONG>(static_cast<uint32_t>(pitch) & ~1u));
}

// Writes the top-left columns x rows of the back buffer. Addresses are worked as integers: only
// the ones inside the display's extent are ever turned into a store.
void CopyPixels(uint8_t* frame, int columns, int rows) {
  intptr_t xStep = PixelStep(DisplayXPitch);
  intptr_t yStep = PixelStep(DisplayYPitch);
  intptr_t rowStart = reinterpret_cast<intptr_t>(frame) + (DisplayYPitch < 0 ? BottomUpRowOffset : 0);
  const Rgb565* source = BackBuffer;
  for (int y = 0; y < rows; ++y, rowStart += yStep, source += ScreenWidth) {
    if (xStep == 2) {
      std::memcpy(reinterpret_cast<void*>(rowStart), source, static_cast<size_t>(columns) * 2);
      continue;
    }
    intptr_t address = rowStart;
    for (int x = 0; x < columns; ++x, address += xStep) {
      std::memcpy(reinterpret_cast<void*>(address), &source[x], 2);
    }
  }
}

}  // namespace

void OpenDisplay(HWND window) {
  GXOpenDisplay(window, GX_FULLSCREEN);
  GXDisplayProperties properties = GXGetDisplayProperties();
  DisplayXPitch = properties.cbxPitch;
  DisplayYPitch = properties.cbyPitch;
  DisplayWidth = properties.cxWidth;
  DisplayHeight = properties.cyHeight;
  DisplayBitsPerPixel = properties.cBPP;
  DisplayIsOpen = 1;
}

void CloseDisplay() {
  GXCloseDisplay();
  DisplayIsOpen = 0;
}

// Whatever the display gives, the copy stays inside it: a smaller display gets the part of the
// picture that fits, one without a frame address or with other than 16-bit pixels gets nothing.
void CopyToDisplay() {
  if (!DisplayIsOpen || BackBuffer == nullptr) return;
  uint8_t* frame = static_cast<uint8_t*>(GXBeginDraw());
  if (frame != nullptr && DisplayBitsPerPixel == 16) {
    int columns = DisplayWidth < static_cast<DWORD>(ScreenWidth) ? static_cast<int>(DisplayWidth) : ScreenWidth;
    int rows = DisplayHeight < static_cast<DWORD>(ScreenHeight) ? static_cast<int>(DisplayHeight) : ScreenHeight;
    CopyPixels(frame, columns, rows);
  }
  GXEndDraw();
}

void PresentFrame() {
  CopyToDisplay();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    // A repaint is never taken here: the frame is redrawn whole anyway.
    if (message.message == WM_PAINT) break;
    GetMessageW(&message, nullptr, 0, 0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
