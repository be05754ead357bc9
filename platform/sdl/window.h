// The desktop window: the 176 x 220 display at a whole-number scale, sharp pixels, black borders
// when the window is larger, fullscreen on request. The frame is scaled by us straight into the
// window's own surface, only the rows that changed, where the window has a 32-bit surface;
// elsewhere through SDL's renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/live/display/frame_memory.h"
#include "platform/sdl/icon.h"

namespace platform::sdl {

class DesktopWindow {
 public:
  DesktopWindow() = default;
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Created hidden; Show puts it on screen.
  bool Create(const std::string& title, int scale, bool fullscreen, std::string* error);
  void Destroy();
  bool IsCreated() const { return window_ != nullptr; }
  Uint32 Id() const { return window_ == nullptr ? 0 : SDL_GetWindowID(window_); }

  void SetIcon(const IconPixels& icon);
  // Nothing happens before the window is created.
  void SetTitle(const std::string& title);
  std::string Title() const;
  void Show();
  void Hide();
  void Raise();
  // Full screen on and off. Where a window manager honours it, as the desktop's own full screen;
  // where none does (an X server without one), by a borderless window over the whole display.
  void ToggleFullscreen();
  bool IsFullscreen() const;

  // Shows a frame. A frame equal to the one on screen is not drawn again unless the window needs
  // a redraw (exposed, resized). Returns true when it drew.
  bool Present(const uint16_t* pixels);
  // Draws the frame on screen again, for an expose or a new size.
  void Redraw();
  void MarkDirty() { dirty_ = true; }

  // The scale the frame is drawn at now: the largest whole number that fits the window.
  int Scale() const;
  const uint16_t* LastShown() const { return lastShown_.data(); }
  uint64_t Draws() const { return draws_; }

 private:
  SDL_Rect Placement(int* scale) const;
  // whole: the entire window, borders too; otherwise only the rows that differ from `previous`.
  void Draw(bool whole, const uint16_t* previous);
  bool DrawOnSurface(bool whole, const uint16_t* previous);
  void DrawWithRenderer();
  void MapColours(const SDL_PixelFormat* format);
  void Cover();
  void Uncover();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint16_t> lastShown_ = std::vector<uint16_t>(live::kScreenPixels, 0);
  // The surface's pixel for every Rgb565 value, for the surface's format.
  std::vector<uint32_t> colours_;
  Uint32 coloursFormat_ = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<uint32_t> scaledRow_;
  std::vector<SDL_Rect> changed_;
  std::vector<uint16_t> previous_ = std::vector<uint16_t>(live::kScreenPixels, 0);
  bool dirty_ = true;
  bool shown_ = false;
  bool covering_ = false;  // full screen by hand
  SDL_Rect windowed_{};    // where the window was before it covered the display
  uint64_t draws_ = 0;
};

}  // namespace platform::sdl
