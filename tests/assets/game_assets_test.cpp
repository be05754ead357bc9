// Loading and releasing everything the screens use, behind the presented "LOADING.." frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "assets/level_table.h"
#include "assets/pack.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "draw/font.h"
#include "game/frame_loop.h"
#include "platform/host_interface.h"
#include "shell/display.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

// Entry 0 is pure red, the key colour; the others vary all three channels with the index, green
// wrapping at 256, so entry 52 has green 4.
std::vector<Bgr> TestColours() {
  std::vector<Bgr> map(256);
  map[0] = {0, 0, 255};  // the font's key colour
  for (int i = 1; i < 256; ++i) map[i] = {uint8_t(i), uint8_t(i * 5), uint8_t(255 - i)};
  return map;
}

// A picture whose every pixel is tied to its place and to the picture's own seed.
uint8_t PatternIndex(int seed, int x, int y) { return uint8_t(1 + (seed * 31 + x * 3 + y * 7) % 255); }

// Works on raw bytes, so callers pass sizes in bytes: two for each Rgb565 pixel.
bool AllZero(const void* block, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

// Ties a pack entry to the global it is loaded into. block points at the global pointer, not at
// the pixels, because the pixels are allocated only during loading and the pointer is null again
// after release.
struct PictureEntry {
  const char* name;
  int w, h, seed;
  Rgb565** block;
};

// The sizes here serve both to build the test pictures and to check the loaded blocks, and each
// picture has its own seed so that swapped pictures show up.
const PictureEntry kPictures[] = {
    {"front.tga", 176, 220, 1, &TitlePicture},   {"levelselect.tga", 176, 220, 2, &LevelSelectPicture},
    {"help.tga", 176, 220, 3, &HelpPicture},     {"game.tga", 176, 44, 4, &StatusBarPicture},
    {"green.tga", 22, 22, 5, &OnTile},           {"blue.tga", 22, 22, 6, &OffTile},
    {"selector.tga", 22, 22, 7, &SelectorTile},
};

// Adds an open display and a back buffer to the asset fixture, since loading draws and presents a
// frame. The member files are what FullPack packs; a test may change them before calling it.
class LoadingTest : public AssetTest {
 protected:
  void SetUp() override {
    // The base goes first: it installs the device that the display is opened on.
    AssetTest::SetUp();
    CreateBackBuffer();
    OpenDisplay(nullptr);
  }
  void TearDown() override {
    // Assets are released before the display and the back buffer go. The base repeats this reset,
    // which then finds nothing left to release.
    ResetAssetState();
    CloseDisplay();
    ReleaseBackBuffer();
    AssetTest::TearDown();
  }

  // What the display shows, read through its pitches.
  std::vector<Rgb565> Displayed() const {
    std::vector<Rgb565> pixels;
    for (DWORD y = 0; y < 220; ++y) {
      for (DWORD x = 0; x < 176; ++x) pixels.push_back(device->DisplayPixel(x, y));
    }
    return pixels;
  }

  // A pack with every entry the game reads; the font's cells hold patterns of their own colour.
  PackImage FullPack() const {
    PackImage pack;
    pack.Add("font.tga", Tga(256, 120, TestColours(), [](int x, int y) {
      // Cells are 16 x 40, 16 to a row and 3 rows, so the colours run from 1 to 48. Every third
      // diagonal is the key colour, which gives each glyph transparent pixels too.
      const int cell = (y / 40) * 16 + x / 16;
      return uint8_t((x + y) % 3 == 0 ? 0 : 1 + cell);
    }));
    pack.Add("startup.wav", startup);
    pack.Add("select.wav", select);
    pack.Add("click.wav", click);
    for (const PictureEntry& p : kPictures) {
      const int seed = p.seed;
      pack.Add(p.name, Tga(p.w, p.h, TestColours(), [seed](int x, int y) { return PatternIndex(seed, x, y); }));
    }
    pack.Add("levels.dat", levels);
    return pack;
  }

  Bytes startup = Wav(5000);
  Bytes select = Wav(1000);
  Bytes click = Wav(3000);
  Bytes levels = [] {
    Bytes table(6400);
    // Three ones and four zeros in turn; a period of 7 does not divide 6400, so the table shows
    // most shifts in where it was read from.
    for (size_t i = 0; i < table.size(); ++i) table[i] = (i % 7) < 3;
    return table;
  }();
};

// Both pack files exist but hold no bytes, so no entry can be found; loading must still run to its
// end with defaults in place.
TEST_F(LoadingTest, AnEmptyIndexStillReachesTheTitleScreen) {
  WritePack(PackImage{});
  ResolveDataDirectory();
  LoadAssets();
  EXPECT_EQ(CurrentScreen, ScreenTitle);
  for (const BestRecord& record : RecordTable) {
    EXPECT_EQ(record.bestSeconds, 999);
    EXPECT_EQ(record.bestFlips, 999);
  }
  EXPECT_TRUE(AllZero(LevelTable, sizeof LevelTable));
  // Every block as allocated: present and zero-filled, so the run is the same every time.
  for (const PictureEntry& p : kPictures) {
    ASSERT_NE(*p.block, nullptr) << p.name;
    EXPECT_TRUE(AllZero(*p.block, size_t(p.w) * p.h * 2)) << p.name;
  }
  for (const SoundClip* clip : {&StartupClip, &SelectClip, &ClickClip}) {
    ASSERT_NE(clip->bytes, nullptr);
    EXPECT_TRUE(AllZero(clip->bytes, clip->blockSize));
  }
  EXPECT_EQ(StartupClip.blockSize, 86000u);
  EXPECT_EQ(SelectClip.blockSize, 3000u);
  EXPECT_EQ(ClickClip.blockSize, 6000u);
  EXPECT_EQ(device->DisplayCopies(), 1);
  // The directory started without this file, so loading itself has written it.
  EXPECT_TRUE(GraphFileExists("KQhighscore.dat"));
  // An unfilled block plays nothing.
  PlayClip(&StartupClip);
  EXPECT_TRUE(device->Sounds().empty());
}

TEST_F(LoadingTest, TheRecordsFileOverlaysTheDefaults) {
  WritePack(PackImage{});
  // Two records of 8 bytes, each the seconds and then the flips; record 2 lies past the end of the
  // file and keeps its default.
  Bytes records(16);
  PutU32(records, 0, 5);
  PutU32(records, 4, 6);
  PutU32(records, 8, 70);
  PutU32(records, 12, 80);
  WriteGraphFile("KQhighscore.dat", records);
  ResolveDataDirectory();
  LoadAssets();
  EXPECT_EQ(RecordTable[0].bestSeconds, 5);
  EXPECT_EQ(RecordTable[0].bestFlips, 6);
  EXPECT_EQ(RecordTable[1].bestSeconds, 70);
  EXPECT_EQ(RecordTable[1].bestFlips, 80);
  EXPECT_EQ(RecordTable[2].bestSeconds, 999);
}

TEST_F(LoadingTest, EverythingLoadsBehindOnePresentedLoadingFrame) {
  WritePack(FullPack());
  ResolveDataDirectory();
  std::vector<Rgb565> loadingFrame;
  bool clipsAndPicturesUnreadAtPresent = false;
  // Runs inside LoadAssets, at the moment the frame reaches the display, and so sees which blocks
  // are still unfilled then. The blocks must already be allocated, since AllZero reads through
  // their pointers.
  device->onCopyEnded = [&](int) {
    loadingFrame = Displayed();
    clipsAndPicturesUnreadAtPresent = AllZero(StartupClip.bytes, StartupClip.blockSize) &&
                                      AllZero(ClickClip.bytes, ClickClip.blockSize) &&
                                      AllZero(TitlePicture, 176 * 220 * 2) && AllZero(SelectorTile, 22 * 22 * 2) &&
                                      AllZero(LevelTable, sizeof LevelTable);
  };
  BackBuffer[0] = 0x1234;  // cleared to black before the message is drawn
  LoadAssets();
  // The hook refers to locals of this test and must not outlive them.
  device->onCopyEnded = nullptr;

  EXPECT_EQ(device->DisplayCopies(), 1);
  EXPECT_TRUE(clipsAndPicturesUnreadAtPresent);
  // Black, with "LOADING.." at (16, 100) in the loaded font.
  std::vector<Rgb565> expected(176 * 220, 0);
  // Drawn after loading, when the font sheet is in memory, by the same routine the game uses; the
  // single pixel checked below does not rest on that routine.
  DrawText("LOADING..", 16, 100, expected.data());
  EXPECT_EQ(loadingFrame, expected);
  // The L's top-left pixel (cell 11, sheet pixel 176, 0) is opaque in the test font.
  EXPECT_EQ(expected[100 * 176 + 16], Rgb565Of(TestColours()[12]));

  for (const PictureEntry& p : kPictures) {
    SCOPED_TRACE(p.name);
    for (int y = 0; y < p.h; ++y) {
      for (int x = 0; x < p.w; ++x) {
        // The file holds its rows bottom first, so a match at every x and y also proves that
        // loading turned the picture the right way up.
        ASSERT_EQ((*p.block)[y * p.w + x], Rgb565Of(TestColours()[PatternIndex(p.seed, x, y)])) << x << "," << y;
      }
    }
  }
  // Only the WAV's own bytes are compared: 5044 of the 86000-byte startup block.
  EXPECT_TRUE(std::equal(startup.begin(), startup.end(), StartupClip.bytes));
  EXPECT_TRUE(std::equal(select.begin(), select.end(), SelectClip.bytes));
  EXPECT_TRUE(std::equal(click.begin(), click.end(), ClickClip.bytes));
  EXPECT_EQ(Bytes(std::begin(LevelTable), std::end(LevelTable)), levels);
  EXPECT_EQ(CurrentScreen, ScreenTitle);
  EXPECT_EQ(RecordTable[42].bestFlips, 999);

  for (const SoundClip* clip : {&StartupClip, &SelectClip, &ClickClip}) PlayClip(clip);
  ASSERT_EQ(device->Sounds().size(), 3u);
  // Pointers are compared: the player is handed the clip's block itself, so that block has to stay
  // allocated while it sounds.
  EXPECT_EQ(device->Sounds()[0].image, StartupClip.bytes);
  EXPECT_EQ(device->Sounds()[2].image, ClickClip.bytes);
}

TEST_F(LoadingTest, AShortClickReadsOnIntoTheNextEntryAndStillPlays) {
  PackImage pack;
  // The header takes 44 bytes, so the whole entry is 5000 bytes, 1000 short of the 6000-byte click
  // block.
  click = Wav(5000 - 44);
  ASSERT_EQ(click.size(), 5000u);
  pack.Add("click.wav", click);
  Bytes after(3000);
  for (size_t i = 0; i < after.size(); ++i) after[i] = uint8_t(i * 13 + 1);
  pack.Add("after.bin", after);
  WritePack(pack);
  ResolveDataDirectory();
  LoadAssets();
  Bytes expected = click;
  // The read takes the block's size, not the entry's, so the last 1000 bytes are the start of
  // after.bin, the next entry in the data file.
  expected.insert(expected.end(), after.begin(), after.begin() + 1000);
  EXPECT_EQ(Bytes(ClickClip.bytes, ClickClip.bytes + ClickClip.blockSize), expected);
  PlayClip(&ClickClip);
  ASSERT_EQ(device->Sounds().size(), 1u);
  EXPECT_EQ(device->Sounds()[0].image, ClickClip.bytes);
}

TEST_F(LoadingTest, WithoutADataDirectoryNoFileIsTouched) {
  // A bare file name has no directory part from which a data directory could be made.
  device->SetModulePath(u"razezade.exe");
  ResolveDataDirectory();
  // Counted after the directory is resolved, so only calls made by loading itself would show.
  const int before = device->FileCallsMade();
  LoadAssets();
  EXPECT_EQ(device->FileCallsMade(), before);
  EXPECT_EQ(ResourcePack[0].indexFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CurrentScreen, ScreenTitle);
  EXPECT_EQ(RecordTable[0].bestSeconds, 999);
}

// Notes whether the clip blocks were still allocated when all sound was stopped.
class StopWatchingDevice : public platform::HeadlessDevice {
 public:
  // Looks at the clips before passing the call on; had any of the three been freed first, its
  // pointer would be null and the flag false.
  void StopSound() override {
    ++stops;
    blocksPresentAtStop = StartupClip.bytes != nullptr && SelectClip.bytes != nullptr && ClickClip.bytes != nullptr;
    HeadlessDevice::StopSound();
  }
  int stops = 0;
  bool blocksPresentAtStop = false;
};

TEST_F(LoadingTest, ReleaseStopsSoundBeforeFreeingAndClosesThePack) {
  auto watcher = std::make_unique<StopWatchingDevice>();
  watcher->SetRoot(root.string());
  watcher->SetModulePath(u"\\Program Files\\Puzzle\\game.exe");
  // Kept because the watcher is about to move into device, whose type does not offer the counters.
  StopWatchingDevice* watching = watcher.get();
  // Installed before the assignment below destroys the device from SetUp, so the platform is never
  // left pointing at a dead one. The root and module path had to be given again, as they belong to
  // the device.
  platform::InstallDevice(watching);
  device = std::move(watcher);
  WritePack(FullPack());
  ResolveDataDirectory();
  LoadAssets();
  PlayClip(&SelectClip);
  ASSERT_EQ(device->PlayingImage(), SelectClip.bytes);

  ReleaseAssets();
  // Counts from the moment the watcher was installed, so loading and playing the clip must not
  // have stopped sound either.
  EXPECT_EQ(watching->stops, 1);
  EXPECT_TRUE(watching->blocksPresentAtStop);
  EXPECT_EQ(device->PlayingImage(), nullptr);
  for (const PictureEntry& p : kPictures) EXPECT_EQ(*p.block, nullptr) << p.name;
  EXPECT_EQ(StartupClip.bytes, nullptr);
  EXPECT_EQ(SelectClip.bytes, nullptr);
  EXPECT_EQ(ClickClip.bytes, nullptr);
  EXPECT_EQ(FontSheet, nullptr);
  EXPECT_EQ(ResourcePack[0].indexFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ResourcePack[0].dataFile, INVALID_HANDLE_VALUE);
  // Covers handles of every kind the platform counts, not only the two pack files checked above.
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
  // The tables stay.
  EXPECT_EQ(Bytes(std::begin(LevelTable), std::end(LevelTable)), levels);

  // A second run of the two loads the same again.
  LoadAssets();
  // PatternIndex(1, 0, 0) is 1 + 31 = 32, whose colour {32, 160, 223} becomes 0xDD04. The data
  // directory was not resolved again, so this also shows that release leaves it in place.
  EXPECT_EQ(TitlePicture[0], Rgb565Of(TestColours()[PatternIndex(1, 0, 0)]));
  ReleaseAssets();
}

}  // namespace
}  // namespace assets_test
