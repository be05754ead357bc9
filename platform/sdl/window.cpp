#include "platform/sdl/window.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

DesktopWindow::~DesktopWindow() { Destroy(); }

bool DesktopWindow::Create(const std::string& title, int scale, bool fullscreen, std::string* error) {
  Destroy();
  // A scale larger than the screen would put the window off it: take the largest that fits.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    int fits = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
    scale = std::min(scale, fits);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, kScreenHeight * scale, flags);
  if (window_ == nullptr) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  // No vertical sync: the game keeps its own 31 ms frame period.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    *error = std::string("cannot draw in the window: ") + SDL_GetError();
    Destroy();
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               kScreenWidth, kScreenHeight);
  if (texture_ == nullptr) {
    *error = std::string("cannot make the display texture: ") + SDL_GetError();
    Destroy();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  SDL_UpdateTexture(texture_, nullptr, lastShown_.data(), kScreenWidth * 2);
  dirty_ = true;
  return true;
}

void DesktopWindow::Destroy() {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  shown_ = false;
}

void DesktopWindow::SetTitle(const std::string& title) {
  if (window_ != nullptr) {
    SDL_SetWindowTitle(window_, title.c_str());
  }
}

void DesktopWindow::SetIcon(const IconPixels& icon) {
  if (window_ == nullptr || icon.argb.empty()) {
    return;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(icon.argb.data()), icon.width, icon.height, 32, icon.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window_, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
  }
}

void DesktopWindow::Show() {
  if (window_ != nullptr && !shown_) {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    shown_ = true;
    dirty_ = true;
  }
}

void DesktopWindow::Hide() {
  if (window_ != nullptr && shown_) {
    SDL_HideWindow(window_);
    shown_ = false;
  }
}

void DesktopWindow::Raise() {
  if (window_ != nullptr) {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
      SDL_RestoreWindow(window_);
    }
    SDL_RaiseWindow(window_);
  }
}

void DesktopWindow::ToggleFullscreen() {
  if (window_ == nullptr) {
    return;
  }
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

SDL_Rect DesktopWindow::Placement(int* scale) const {
  int width = kScreenWidth;
  int height = kScreenHeight;
  if (renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  }
  int fits = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  *scale = fits;
  SDL_Rect place;
  place.w = kScreenWidth * fits;
  place.h = kScreenHeight * fits;
  place.x = (width - place.w) / 2;
  place.y = (height - place.h) / 2;
  return place;
}

int DesktopWindow::Scale() const {
  int scale = 1;
  Placement(&scale);
  return scale;
}

void DesktopWindow::Draw() {
  int scale = 1;
  SDL_Rect place = Placement(&scale);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &place);
  SDL_RenderPresent(renderer_);
  ++draws_;
  dirty_ = false;
}

bool DesktopWindow::Present(const uint16_t* pixels) {
  if (renderer_ == nullptr) {
    return false;
  }
  bool same = std::memcmp(pixels, lastShown_.data(), kScreenPixels * sizeof(uint16_t)) == 0;
  if (same && !dirty_) {
    return false;
  }
  if (!same) {
    std::memcpy(lastShown_.data(), pixels, kScreenPixels * sizeof(uint16_t));
    SDL_UpdateTexture(texture_, nullptr, lastShown_.data(), kScreenWidth * 2);
  }
  Draw();
  return true;
}

void DesktopWindow::Redraw() {
  if (renderer_ != nullptr) {
    Draw();
  }
}

}  // namespace platform::sdl
