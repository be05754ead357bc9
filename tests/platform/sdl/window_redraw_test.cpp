// The window draws a frame only when it differs from the one on screen, or when the window needs a
// redraw; here on SDL's dummy video driver, which needs no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/sdl/window.h"
#include "tests/platform/sdl/sdl_env.h"

namespace {

// SDL's video started on the dummy driver, and stopped after. (The window is sdl::DesktopWindow.)
class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<rz_test::ScopedEnv>(rz_test::DummyVideo());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    started_ = true;
  }
  void TearDown() override {
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    env_.reset();
  }

 private:
  std::unique_ptr<rz_test::ScopedEnv> env_;
  bool started_ = false;
};
using platform::live::kScreenPixels;

TEST_F(DesktopWindow, SkipsFramesEqualToTheOneShown) {
  {
    platform::sdl::DesktopWindow window;
    std::string error;
    ASSERT_TRUE(window.Create("test", 2, false, &error)) << error;
    window.Show();
    EXPECT_EQ(window.Scale(), 2);
    std::vector<uint16_t> frame(kScreenPixels, 0x1234);
    EXPECT_TRUE(window.Present(frame.data()));
    EXPECT_FALSE(window.Present(frame.data())) << "an equal frame was drawn again";
    window.MarkDirty();  // exposed
    EXPECT_TRUE(window.Present(frame.data()));
    frame[kScreenPixels - 1] = 0x4321;  // one pixel differs
    EXPECT_TRUE(window.Present(frame.data()));
    EXPECT_EQ(window.LastShown()[kScreenPixels - 1], 0x4321);
    EXPECT_FALSE(window.Present(frame.data()));
    EXPECT_EQ(window.Draws(), 3u);
  }
}

// What the window's surface shows at (x, y): the frame's pixel at the whole-number scale that fits,
// each channel widened as screenshots widen it, and black around it.
void ExpectSurfaceShows(SDL_Window* sdlWindow, const std::vector<uint16_t>& frame, int scale) {
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->format->BytesPerPixel, 4);
  const int left = (surface->w - 176 * scale) / 2, top = (surface->h - 220 * scale) / 2;
  int wrong = 0;
  for (int y = 0; y < surface->h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) {
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(row[x], surface->format, &r, &g, &b);
      const int fx = x - left, fy = y - top;
      uint32_t want = 0;
      if (fx >= 0 && fy >= 0 && fx < 176 * scale && fy < 220 * scale) {
        const uint16_t p = frame[(fy / scale) * 176 + fx / scale];
        const uint32_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
        want = (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
      }
      if ((uint32_t(r) << 16 | uint32_t(g) << 8 | b) != want && ++wrong <= 3) {
        ADD_FAILURE() << "surface pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DesktopWindow, ScalesTheFrameSharplyAndRedrawsOnlyWhatChanged) {
  {
    platform::sdl::DesktopWindow window;
    std::string error;
    ASSERT_TRUE(window.Create("test", 2, false, &error)) << error;
    window.Show();
    SDL_Window* sdlWindow = SDL_GetWindowFromID(window.Id());
    ASSERT_NE(sdlWindow, nullptr);
    std::mt19937 random(9);
    std::vector<uint16_t> frame(kScreenPixels);
    for (uint16_t& p : frame)
      p = static_cast<uint16_t>(random());
    EXPECT_TRUE(window.Present(frame.data()));
    ExpectSurfaceShows(sdlWindow, frame, 2);
    // A few rows change, the first and the last among them.
    for (int y : {0, 1, 100, 219}) {
      for (int x = 0; x < 176; x += 7)
        frame[y * 176 + x] = static_cast<uint16_t>(random());
    }
    EXPECT_TRUE(window.Present(frame.data()));
    ExpectSurfaceShows(sdlWindow, frame, 2);
    // A larger window: the largest whole scale that fits, centred, black borders.
    SDL_SetWindowSize(sdlWindow, 176 * 3 + 31, 220 * 3 + 8);
    window.Redraw();
    EXPECT_EQ(window.Scale(), 3);
    ExpectSurfaceShows(sdlWindow, frame, 3);
    // Full screen and back: the surface is made anew each time and drawn whole.
    for (int toggle = 0; toggle < 2; ++toggle) {
      window.ToggleFullscreen();
      window.Redraw();
      ExpectSurfaceShows(sdlWindow, frame, window.Scale());
    }
  }
}

}  // namespace
