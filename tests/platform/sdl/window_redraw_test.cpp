// The window draws a frame only when it differs from the one on screen, or when the window needs a
// redraw; here on SDL's dummy video driver, which needs no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/window.h"

namespace {

using platform::sdl::DesktopWindow;
using platform::sdl::kScreenPixels;

TEST(DesktopWindow, SkipsFramesEqualToTheOneShown) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    DesktopWindow window;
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
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
