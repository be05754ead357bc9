#include "platform/sdl/window.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(RZ_HAVE_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/disk/rgb565.h"

namespace platform::sdl {

namespace {

// Whether something will honour a full-screen request. Under X that is the window manager, and
// without one (a bare X server, a kiosk) nothing does: SDL then believes the window fills the
// screen while it keeps its size, and the picture is drawn for a screen the window shows a corner
// of. A window manager says it is there with its check window on the root window.
bool FullscreenIsHonoured(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(RZ_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) {
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
               type == XA_WINDOW && count == 1;
  if (data != nullptr) {
    XFree(data);
  }
  return found;
#else
  (void)window;
  return true;
#endif
}

}  // namespace

DesktopWindow::~DesktopWindow() { Destroy(); }

bool DesktopWindow::Create(const std::string& title, int scale, bool fullscreen,
                           std::string* error) {
  Destroy();
  // A scale larger than the screen would put the window off it: take the largest that fits.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    int fits = std::max(1, std::min(usable.w / live::kScreenWidth, usable.h / live::kScreenHeight));
    scale = std::min(scale, fits);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             live::kScreenWidth * scale, live::kScreenHeight * scale, flags);
  if (window_ == nullptr) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, live::kScreenWidth, live::kScreenHeight);
  // The window's own surface, which X shows from shared memory: for a frame this small our own
  // scaled copy costs far less than a streamed texture through OpenGL, and far less again where
  // OpenGL is drawn in software (Xvfb, no GPU). A window without a 32-bit surface uses SDL's
  // renderer instead (no vertical sync: the game keeps its own 31 ms frame period).
  // SDL would otherwise back the surface with an OpenGL texture; its environment variable still
  // decides where a user sets it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    DrawWithRenderer();
    if (texture_ == nullptr) {
      *error = std::string("cannot draw in the window: ") + SDL_GetError();
      Destroy();
      return false;
    }
  }
  if (fullscreen) {
    ToggleFullscreen();
  }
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
  covering_ = false;
}

void DesktopWindow::SetIcon(const IconPixels& icon) {
  if (window_ == nullptr || icon.argb.empty()) {
    return;
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb.data()), icon.width,
                                         icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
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

void DesktopWindow::SetTitle(const std::string& title) {
  if (window_ != nullptr) {
    SDL_SetWindowTitle(window_, title.c_str());
  }
}

std::string DesktopWindow::Title() const {
  return window_ != nullptr ? SDL_GetWindowTitle(window_) : std::string();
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
  if (covering_) {
    Uncover();
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (FullscreenIsHonoured(window_)) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    Cover();
  }
  dirty_ = true;
}

bool DesktopWindow::IsFullscreen() const {
  return window_ != nullptr &&
         (covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

// Full screen by hand, where nothing else does it: a borderless window over the whole display,
// the picture at the largest whole scale that fits, black around it.
void DesktopWindow::Cover() {
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
    return;
  }
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_RaiseWindow(window_);
  covering_ = true;
}

void DesktopWindow::Uncover() {
  SDL_SetWindowBordered(window_, SDL_TRUE);
  SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  covering_ = false;
}

SDL_Rect DesktopWindow::Placement(int* scale) const {
  int width = live::kScreenWidth;
  int height = live::kScreenHeight;
  if (renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  } else if (window_ != nullptr) {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
  }
  int fits = std::max(1, std::min(width / live::kScreenWidth, height / live::kScreenHeight));
  *scale = fits;
  SDL_Rect place;
  place.w = live::kScreenWidth * fits;
  place.h = live::kScreenHeight * fits;
  place.x = (width - place.w) / 2;
  place.y = (height - place.h) / 2;
  return place;
}

int DesktopWindow::Scale() const {
  int scale = 1;
  Placement(&scale);
  return scale;
}

void DesktopWindow::MapColours(const SDL_PixelFormat* format) {
  if (coloursFormat_ == format->format && !colours_.empty()) {
    return;
  }
  colours_.resize(65536);
  for (uint32_t pixel = 0; pixel < 65536; ++pixel) {
    // Each channel widened as every screenshot widens it.
    const disk::Rgb8 colour = disk::WidenRgb565(static_cast<uint16_t>(pixel));
    colours_[pixel] = SDL_MapRGB(format, colour.r, colour.g, colour.b);
  }
  coloursFormat_ = format->format;
}

bool DesktopWindow::DrawOnSurface(bool whole, const uint16_t* previous) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made again after a resize
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    return false;
  }
  int scale = std::max(1, std::min(surface->w / live::kScreenWidth, surface->h / live::kScreenHeight));
  SDL_Rect place{(surface->w - live::kScreenWidth * scale) / 2, (surface->h - live::kScreenHeight * scale) / 2,
                 live::kScreenWidth * scale, live::kScreenHeight * scale};
  MapColours(surface->format);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    return false;
  }
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  // Runs of changed rows, each drawn and then handed to the window as one rectangle.
  changed_.clear();
  scaledRow_.resize(static_cast<size_t>(place.w));
  const uint16_t* frame = lastShown_.data();
  for (int y = 0; y < live::kScreenHeight; ++y) {
    const uint16_t* row = frame + y * live::kScreenWidth;
    if (!whole &&
        std::memcmp(row, previous + y * live::kScreenWidth, live::kScreenWidth * sizeof(uint16_t)) == 0) {
      continue;
    }
    uint32_t* out = scaledRow_.data();
    for (int x = 0; x < live::kScreenWidth; ++x) {
      const uint32_t colour = colours_[row[x]];
      for (int k = 0; k < scale; ++k)
        *out++ = colour;
    }
    for (int k = 0; k < scale; ++k) {
      uint8_t* line =
          static_cast<uint8_t*>(surface->pixels) +
          static_cast<size_t>(place.y + y * scale + k) * static_cast<size_t>(surface->pitch);
      std::memcpy(line + static_cast<size_t>(place.x) * 4, scaledRow_.data(),
                  scaledRow_.size() * 4);
    }
    if (!changed_.empty() && changed_.back().y + changed_.back().h == place.y + y * scale) {
      changed_.back().h += scale;
    } else {
      changed_.push_back(SDL_Rect{place.x, place.y + y * scale, place.w, scale});
    }
  }
  if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!changed_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
  }
  return true;
}

void DesktopWindow::DrawWithRenderer() {
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
      return;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                 live::kScreenWidth, live::kScreenHeight);
    if (texture_ == nullptr) {
      return;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  if (texture_ == nullptr) {
    return;
  }
  SDL_UpdateTexture(texture_, nullptr, lastShown_.data(), live::kScreenWidth * 2);
  int scale = 1;
  SDL_Rect place = Placement(&scale);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &place);
  SDL_RenderPresent(renderer_);
}

void DesktopWindow::Draw(bool whole, const uint16_t* previous) {
  if (renderer_ != nullptr || !DrawOnSurface(whole, previous)) {
    DrawWithRenderer();
  }
  ++draws_;
  dirty_ = false;
}

bool DesktopWindow::Present(const uint16_t* pixels) {
  if (window_ == nullptr) {
    return false;
  }
  bool same = std::memcmp(pixels, lastShown_.data(), live::kScreenPixels * sizeof(uint16_t)) == 0;
  if (same && !dirty_) {
    return false;
  }
  // The frame on screen until now, to find the rows that change.
  previous_.assign(lastShown_.begin(), lastShown_.end());
  std::memcpy(lastShown_.data(), pixels, live::kScreenPixels * sizeof(uint16_t));
  Draw(dirty_, previous_.data());
  return true;
}

void DesktopWindow::Redraw() {
  if (window_ != nullptr) {
    Draw(true, nullptr);
  }
}

}  // namespace platform::sdl
