// Work skipped because its result is already in place: random frames of the draws the screens
// use, drawn once with the skips and once without, compared pixel for pixel in the back buffer
// and in the display memory after every present, while the display is given new memory, grows,
// is opened again with other pitches and asks for a repaint; and frames made by hand at each edge
// of the write log and the draw cache, compared the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "assets/pack.h"
#include "draw/back_buffer.h"
#include "draw/draw_cache.h"
#include "draw/font.h"
#include "draw/write_log.h"
#include "shell/display.h"
#include "tests/shell/main_window.h"
#include "tests/support/pack_root.h"

namespace foundation {
namespace {

constexpr int kPixels = ScreenWidth * ScreenHeight;

// One draw of a frame, as the screens make them.
struct Draw {
  enum Kind {
    Picture,
    Bar,
    Tile,
    Selector,
    Text,
    Grid,
    Loose,
    OverEdge,
    TextOverEdge,
    Clear,
    Inner,
    TextAtRow,
    Small,     // an 8 x 8 blit from the top rows of a kept tile
    Dot,       // one pixel from a picture nobody keeps: a write the memory knows nothing of
    Dots,      // `a` such dots, one after another at the same place
    NewBuffer  // the back buffer made again, then as many dots as the writes stood at before
  };
  Kind kind;
  int a, b, c;  // which picture, text or cells; x; y
  bool operator==(const Draw& o) const {
    return kind == o.kind && a == o.a && b == o.b && c == o.c;
  }
};

// The pictures a frame draws from: kept as the game keeps its own, and drawn anew now and then by
// their owner, who forgets them first.
struct Pictures {
  std::vector<Rgb565> picture[2], bar, tile[3], selector, loose;
  void Make(std::mt19937& random) {
    auto fill = [&random](std::vector<Rgb565>& pixels, size_t count, bool keyed) {
      pixels.resize(count);
      for (Rgb565& pixel : pixels) {
        pixel = static_cast<Rgb565>(random());
        if (keyed && random() % 2 == 0) pixel = ColourKey;
      }
    };
    for (auto& p : picture)
      fill(p, kPixels, false);
    fill(bar, ScreenWidth * 44, false);
    for (auto& t : tile)
      fill(t, 22 * 22, false);
    fill(selector, 22 * 22, true);
    fill(loose, 22 * 22, false);
  }
  void Keep() {
    for (auto& p : picture)
      KeepPicture(p.data(), p.size());
    KeepPicture(bar.data(), bar.size());
    for (auto& t : tile)
      KeepPicture(t.data(), t.size());
    KeepPicture(selector.data(), selector.size());
  }
  void Forget() {
    for (auto& p : picture)
      ForgetPicture(p.data());
    ForgetPicture(bar.data());
    for (auto& t : tile)
      ForgetPicture(t.data());
    ForgetPicture(selector.data());
  }
};

const char* const kTexts[] = {"  0", " 12", "999", "WELLDONE!", "9999", " 41", "BEST TIME", "A"};

void Apply(const Draw& d, Pictures& p) {
  Rgb565* target = BackBufferPixels();
  switch (d.kind) {
    case Draw::Picture:
      CopyPixelRun(target, p.picture[d.a % 2].data(), kPixels);
      break;
    case Draw::Bar:
      CopyPixelRun(target + 176 * ScreenWidth, p.bar.data(), ScreenWidth * 44);
      break;
    case Draw::Tile:
      BlitRect(p.tile[d.a % 3].data(), 22, 22, d.b, d.c, 0);
      break;
    case Draw::Selector:
      BlitRect(p.selector.data(), 22, 22, d.b, d.c, 1);
      break;
    case Draw::Text: {
      const int sizes[][2] = {{10, 12}, {12, 16}, {16, 16}, {16, 20}};
      const int* size = sizes[d.a % 4];
      DrawTextScaled(kTexts[d.a % 8], size[0], size[1], d.b, d.c, target);
      break;
    }
    case Draw::Grid:
      DrawCellGrid(0x9E3779B97F4A7C15ull * static_cast<uint64_t>(d.a + 1), 2, 0x07E0, 0x001F, d.b,
                   d.c);
      break;
    case Draw::Loose:
      BlitRect(p.loose.data(), 22, 22, d.b, d.c, d.a % 2);
      break;
    case Draw::OverEdge:
      BlitRect(p.tile[d.a % 3].data(), 22, 22, d.b - 15, d.c + 10, 0);
      break;
    case Draw::TextOverEdge:
      DrawTextScaled("WRAPPED", 16, 16, 150 + d.b % 20, d.c, target);
      break;
    case Draw::Clear:
      ClearBackBuffer(d.a);
      break;
    case Draw::Inner:
      BlitRect(target + d.a % 5000, 8, 8, d.b, d.c, 0);
      break;
    case Draw::TextAtRow:  // text given a row of the buffer as its picture
      DrawTextScaled(kTexts[d.a % 8], 12, 16, d.b % 100, 0, target + ScreenWidth * (d.c % 150));
      break;
    case Draw::Small:
      BlitRect(p.tile[d.a % 3].data(), 8, 8, d.b, d.c, 0);
      break;
    case Draw::Dot:
      BlitRect(p.loose.data() + d.a % 400, 1, 1, d.b, d.c, 0);
      break;
    case Draw::Dots:
      for (int i = 0; i < d.a; ++i)
        BlitRect(p.loose.data() + i % 400, 1, 1, d.b, d.c, 0);
      break;
    case Draw::NewBuffer:  // the runner makes the buffer, then the dots below
      for (int i = 0; i < d.a; ++i)
        BlitRect(p.loose.data() + i % 400, 1, 1, i % ScreenWidth, 100 + i / ScreenWidth, 0);
      break;
  }
}

// Frames like the screens' own: the same draws again and again, with now and then a change.
class FrameMaker {
 public:
  explicit FrameMaker(uint32_t seed) : random_(seed) {}

  const std::vector<Draw>& Next() {
    const int roll = static_cast<int>(random_() % 100);
    if (frame_.empty() || roll < 4) {
      Scene(static_cast<int>(random_() % 3));
    } else if (roll < 40) {
      Change();
    }  // else the very same frame again
    return frame_;
  }

  std::mt19937& Random() { return random_; }

  // 0: a whole picture; 1: a board, its selector, a status bar and two counters; 2: a picture,
  // five cell grids and ten texts.
  const std::vector<Draw>& Scene(int scene) {
    frame_.clear();
    if (scene == 0) {
      frame_.push_back({Draw::Picture, static_cast<int>(random_() % 2), 0, 0});
    } else if (scene == 1) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
          frame_.push_back({Draw::Tile, static_cast<int>(random_() % 3), 22 * x, 22 * y});
      }
      frame_.push_back({Draw::Selector, 0, Step(154), Step(154)});
      frame_.push_back({Draw::Bar, 0, 0, 0});
      frame_.push_back({Draw::Text, 0, 130, 182});
      frame_.push_back({Draw::Text, 4, 52, 182});
    } else {
      frame_.push_back({Draw::Picture, 1, 0, 0});
      for (int row = 0; row < 5; ++row) {
        frame_.push_back({Draw::Grid, static_cast<int>(random_() % 7), 25, 38 + 33 * row});
        frame_.push_back({Draw::Text, 1 + 4 * static_cast<int>(random_() % 2), 58, 39 + 33 * row});
        frame_.push_back({Draw::Text, 5, 115, 39 + 33 * row});
      }
    }
    return frame_;
  }

 private:
  // A multiple of 5 from 0 to limit: the selector's steps.
  int Step(int limit) {
    return static_cast<int>(random_() % static_cast<unsigned>(limit / 5 + 1)) * 5;
  }

  // One change, as a key press makes one: something moves, turns over, comes or goes.
  void Change() {
    const size_t at = random_() % frame_.size();
    Draw& d = frame_[at];
    switch (random_() % 8) {
      case 0:
        d.b = Step(154);
        break;
      case 1:
        d.c = Step(154);
        break;
      case 2:
        d.a += 1;
        break;
      case 3:
        frame_.erase(frame_.begin() + static_cast<long>(at));
        break;
      case 4: {
        const Draw::Kind kinds[] = {Draw::Selector,  Draw::Text,     Draw::Grid,
                                    Draw::Loose,     Draw::OverEdge, Draw::Clear,
                                    Draw::TextAtRow, Draw::Inner,    Draw::TextOverEdge,
                                    Draw::Tile,      Draw::Bar,      Draw::Picture};
        const Draw added = {kinds[random_() % 12], static_cast<int>(random_() % 9), Step(160),
                            Step(200)};
        frame_.insert(frame_.begin() + static_cast<long>(random_() % (frame_.size() + 1)), added);
        break;
      }
      case 5:
        std::swap(d, frame_[random_() % frame_.size()]);
        break;
      default:
        // The selector steps on, as it does while a key is held.
        for (Draw& s : frame_) {
          if (s.kind == Draw::Selector) s.b = (s.b + 5) % 155;
        }
        break;
    }
    if (frame_.empty()) Scene(1);
  }

  std::mt19937 random_;
  std::vector<Draw> frame_;
};

struct Seen {
  std::vector<Rgb565> backBuffer;
  std::vector<uint16_t> display;
};

const platform::HeadlessDisplayConfig kLayouts[] = {
    {176, 220, 2, 352}, {176, 220, 440, -2}, {176, 220, -440, 2},
    {240, 320, 2, 480}, {176, 220, 2, 353},
};

class UnchangedWorkTest : public HeadlessTest {
 protected:
  // Draws `frames` frames from the seed with the skips on or off; every present's back buffer and
  // display as they stood after it.
  std::vector<Seen> Run(uint32_t seed, int frames, int skips) {
    Restart();
    device->SetRoot(root.Path());
    SkipUnchangedWork = skips;
    EXPECT_NE(CreateTestWindow(), nullptr);
    OpenPack(u"\\Graph\\vornsel.idx", u"\\Graph\\vornsel.dat", 0);
    LoadFont("font.tga");
    FrameMaker maker(seed);
    std::mt19937& random = maker.Random();
    Pictures pictures;
    pictures.Make(random);
    pictures.Keep();
    platform::HeadlessDisplayConfig config = kLayouts[0];
    std::vector<Seen> seen;
    int repaintUntil = -1;
    for (int frame = 0; frame < frames; ++frame) {
      for (const Draw& d : maker.Next())
        Apply(d, pictures);
      const int roll = static_cast<int>(random() % 100);
      if (roll < 3) {
        // Full screen or back: the same layout in new memory.
        device->ConfigureDisplay(config);
      } else if (roll < 5 && config.yPitch == 352) {
        // A larger window: more memory, the copy's pitches as they were.
        config = kLayouts[3];
        config.yPitch = 480;
        device->ConfigureDisplay(config);
        config = kLayouts[0];  // what the game still copies with; reopening sets it right
      } else if (roll < 7) {
        // The display laid out anew and opened again: other pitches.
        config = kLayouts[random() % 5];
        CloseDisplay();
        device->ConfigureDisplay(config);
        OpenDisplay(window);
      } else if (roll < 8) {
        platform::InvalidateWindow(window);  // the device lost what it showed
        repaintUntil = frame + 3;
      } else if (roll < 9) {
        // A picture's owner draws it anew.
        pictures.Forget();
        for (Rgb565& pixel : pictures.picture[random() % 2])
          pixel = static_cast<Rgb565>(random());
        pictures.Keep();
      } else if (roll < 10) {
        LoadFont("font.tga");
      }
      if (frame == repaintUntil) UpdateWindow(window);  // painted: the repaint no longer waits
      PresentFrame();
      Seen now;
      now.backBuffer = std::vector<Rgb565>(BackBuffer, BackBuffer + kPixels);
      const platform::DisplayMemory display = device->Display();
      for (DWORD y = 0; y < display.height; ++y) {
        for (DWORD x = 0; x < display.width; ++x)
          now.display.push_back(device->DisplayPixel(x, y));
      }
      seen.push_back(std::move(now));
    }
    pictures.Forget();
    EXPECT_TRUE(device->GuardsIntact());
    SkipUnchangedWork = 1;
    return seen;
  }

  GameRoot root;
};

TEST_F(UnchangedWorkTest, RandomFramesLookTheSameWithAndWithoutTheSkips) {
  // Eight seeds for time; four hundred passed while the skips were made, after two had found
  // faults that are mended.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Seen> done = Run(seed, 200, 0);
    const std::vector<Seen> skipped = Run(seed, 200, 1);
    ASSERT_EQ(done.size(), skipped.size());
    for (size_t frame = 0; frame < done.size(); ++frame) {
      ASSERT_EQ(skipped[frame].backBuffer, done[frame].backBuffer)
          << "back buffer, frame " << frame;
      ASSERT_EQ(skipped[frame].display, done[frame].display) << "display, frame " << frame;
    }
  }
}

// The skips are real: a frame like the one before writes nothing and copies nothing.
TEST_F(UnchangedWorkTest, AFrameLikeTheLastWritesNothing) {
  device->SetRoot(root.Path());
  ASSERT_NE(CreateTestWindow(), nullptr);
  OpenPack(u"\\Graph\\vornsel.idx", u"\\Graph\\vornsel.dat", 0);
  LoadFont("font.tga");
  std::mt19937 random(7);
  Pictures pictures;
  pictures.Make(random);
  pictures.Keep();
  FrameMaker maker(5);
  for (int scene = 0; scene < 3; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const std::vector<Draw> frame = maker.Scene(scene);
    for (const Draw& d : frame)
      Apply(d, pictures);
    PresentFrame();
    for (const Draw& d : frame)
      Apply(d, pictures);
    PresentFrame();
    const uint32_t writes = BackBufferWrites();
    for (const Draw& d : frame)
      Apply(d, pictures);
    PresentFrame();
    EXPECT_EQ(BackBufferWrites(), writes);
  }
  pictures.Forget();
}

// Frames made by hand, each at one edge of the drawing's memory: drawn with the skips and without,
// compared after every present, and, where doing less is the point, the last frame's writes
// counted. A frame is drawn as often as it is listed.
using Frame = std::vector<Draw>;
struct DirectedCase {
  const char* name;
  std::vector<std::pair<int, Frame>> frames;  // how many times, what
  int lastFrameWrites;                        // with the skips; -1: not counted
  platform::HeadlessDisplayConfig layout;
};

const Draw kPicture = {Draw::Picture, 0, 0, 0};
Draw At(Draw::Kind kind, int x, int y, int a = 0) { return Draw{kind, a, x, y}; }

std::vector<DirectedCase> DirectedCases() {
  const platform::HeadlessDisplayConfig plain = kLayouts[0];
  const Draw tile = At(Draw::Tile, 44, 44);
  const Draw corner = At(Draw::Tile, 0, 0);
  // Rows 350 bytes apart, 352 bytes wide: each row's last pixel is the next row's first.
  const platform::HeadlessDisplayConfig overlapping = {176, 220, 2, 350};
  return {
      {"a tile over a picture vanishes: the picture is drawn at the frame's end",
       {{3, {kPicture, tile}}, {2, {kPicture}}},
       -1,
       plain},
      {"the selector leaves a tile: the tile is drawn at the frame's end",
       {{3, {tile, At(Draw::Selector, 44, 44)}}, {2, {tile}}},
       -1,
       plain},
      {"the selector comes back over a tile put off: nothing to draw",
       {{3, {tile, At(Draw::Selector, 44, 44)}},
        {1, {tile}},
        {3, {tile, At(Draw::Selector, 44, 44)}}},
       0,
       plain},
      {"512 writes since a draw's note, none over it: the notes still tell, it stands",
       {{2, {At(Draw::Small, 0, 0)}},
        {1, {At(Draw::Dot, 12, 12), At(Draw::Dots, 100, 150, 511), At(Draw::Small, 0, 0)}}},
       512,
       plain},
      {"513 writes since a draw's note, the first over it: the notes cannot tell, it is drawn",
       {{2, {corner}}, {1, {At(Draw::Dot, 5, 5), At(Draw::Dots, 100, 150, 512), corner}}},
       -1,
       plain},
      {"a tile's right edge one pixel into the next block, written there: drawn again",
       {{2, {At(Draw::Tile, 1, 0)}}, {1, {At(Draw::Dot, 22, 5), At(Draw::Tile, 1, 0)}}},
       -1,
       plain},
      {"a tile's right edge one pixel into the next block, written just past it: it stands",
       {{2, {At(Draw::Tile, 1, 0)}}, {1, {At(Draw::Dot, 23, 5), At(Draw::Tile, 1, 0)}}},
       1,
       plain},
      {"a tile's bottom edge one pixel into the next block, written there: drawn again",
       {{2, {At(Draw::Tile, 0, 1)}}, {1, {At(Draw::Dot, 5, 22), At(Draw::Tile, 0, 1)}}},
       -1,
       plain},
      // The picture put off is drawn by the tile's rows when the dot comes; asked again, only the
      // dot's row is copied, and the tile, written over, is drawn: four writes.
      {"a picture put off, drawn in part, asked again: only the rows written since are copied",
       {{3, {kPicture, corner}}, {2, {kPicture, At(Draw::Dot, 100, 100), kPicture, corner}}},
       4,
       plain},
      {"a new back buffer written to the last copy's count: the display copies it",
       {{2, {kPicture, corner}}, {1, {At(Draw::NewBuffer, 0, 0)}}},
       -1,
       plain},
      {"a new back buffer written to a draw's count: the draw is done",
       {{2, {corner}}, {1, {At(Draw::NewBuffer, 0, 0), corner}}},
       -1,
       plain},
      {"a display whose rows overlap: a changed row is copied with all the others",
       {{2, {kPicture}}, {1, {kPicture, At(Draw::Dot, 0, 10)}}},
       -1,
       overlapping},
  };
}

class DirectedFramesTest : public HeadlessTest {
 protected:
  // Every present's back buffer and display; `writes` the last frame's writes. The dots of a new
  // buffer are as many as the writes stood at with the skips, in both runs (`reach`).
  std::vector<Seen> Run(const DirectedCase& c, int skips, std::vector<int>* reach, int* writes) {
    Restart();
    device->SetRoot(root.Path());
    device->ConfigureDisplay(c.layout);
    SkipUnchangedWork = skips;
    EXPECT_NE(CreateTestWindow(), nullptr);
    UpdateWindow(window);  // painted, so that no repaint waits to have every copy whole
    OpenPack(u"\\Graph\\vornsel.idx", u"\\Graph\\vornsel.dat", 0);
    LoadFont("font.tga");
    std::mt19937 random(3);
    Pictures pictures;
    pictures.Make(random);
    pictures.Keep();
    std::vector<Seen> seen;
    size_t newBuffers = 0;
    for (const auto& [times, frame] : c.frames) {
      for (int n = 0; n < times; ++n) {
        const uint32_t before = BackBufferWrites();
        for (Draw d : frame) {
          if (d.kind == Draw::NewBuffer) {
            if (skips) reach->push_back(static_cast<int>(BackBufferWrites()));
            d.a = newBuffers < reach->size() ? (*reach)[newBuffers] : 0;
            newBuffers += 1;
            CreateBackBuffer();
          }
          Apply(d, pictures);
        }
        PresentFrame();
        *writes = static_cast<int>(BackBufferWrites() - before);
        Seen now;
        now.backBuffer = std::vector<Rgb565>(BackBuffer, BackBuffer + kPixels);
        for (DWORD y = 0; y < c.layout.height; ++y) {
          for (DWORD x = 0; x < c.layout.width; ++x)
            now.display.push_back(device->DisplayPixel(x, y));
        }
        seen.push_back(std::move(now));
      }
    }
    pictures.Forget();
    EXPECT_TRUE(device->GuardsIntact());
    SkipUnchangedWork = 1;
    return seen;
  }

  GameRoot root;
};

TEST_F(DirectedFramesTest, EachEdgeLooksTheSameWithAndWithoutTheSkips) {
  for (const DirectedCase& c : DirectedCases()) {
    SCOPED_TRACE(c.name);
    std::vector<int> reach;
    int writes = 0, everyWrite = 0;
    const std::vector<Seen> skipped = Run(c, 1, &reach, &writes);
    const std::vector<Seen> done = Run(c, 0, &reach, &everyWrite);
    ASSERT_EQ(skipped.size(), done.size());
    for (size_t frame = 0; frame < done.size(); ++frame) {
      EXPECT_EQ(skipped[frame].backBuffer, done[frame].backBuffer)
          << "back buffer, frame " << frame;
      EXPECT_EQ(skipped[frame].display, done[frame].display) << "display, frame " << frame;
    }
    if (c.lastFrameWrites >= 0) {
      EXPECT_EQ(writes, c.lastFrameWrites) << "the last frame's writes";
    }
  }
}

}  // namespace
}  // namespace foundation
