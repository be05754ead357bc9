#include "assets/game_assets.h"

#include <cstdlib>

#include "assets/data_directory.h"
#include "assets/level_table.h"
#include "assets/pack.h"
#include "assets/picture.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "draw/draw_cache.h"
#include "draw/font.h"
#include "game/frame_loop.h"
#include "shell/display.h"

Rgb565* TitlePicture = nullptr;
Rgb565* LevelSelectPicture = nullptr;
Rgb565* HelpPicture = nullptr;
Rgb565* StatusBarPicture = nullptr;
Rgb565* OnTile = nullptr;
Rgb565* OffTile = nullptr;
Rgb565* SelectorTile = nullptr;
SoundClip StartupClip = {nullptr, StartupClipBytes};
SoundClip SelectClip = {nullptr, SelectClipBytes};
SoundClip ClickClip = {nullptr, ClickClipBytes};

namespace {

WCHAR PackIndexPath[PathBufferSize];
WCHAR PackDataPath[PathBufferSize];

Rgb565* AllocatePicture(int w, int h) {
  return static_cast<Rgb565*>(calloc(static_cast<size_t>(w) * h, sizeof(Rgb565)));
}

void AllocateClip(SoundClip& clip) {
  clip.bytes = static_cast<uint8_t*>(calloc(clip.blockSize, 1));
}

void ReadClip(const char* name, SoundClip& clip) {
  if (clip.bytes != nullptr) ReadPackEntry(name, clip.bytes, clip.blockSize);
}

void ReleaseClip(SoundClip& clip) {
  free(clip.bytes);
  clip.bytes = nullptr;
}

// Decoded once and never changed, so the back buffer may take a picture drawn again where it lies
// already as drawn.
void DecodeKeptPicture(const char* name, int w, int h, Rgb565* picture) {
  DecodePicture(name, w, h, picture);
  KeepPicture(picture, static_cast<size_t>(w) * h);
}

void ReleasePicture(Rgb565*& picture) {
  ForgetPicture(picture);
  free(picture);
  picture = nullptr;
}

}  // namespace

void LoadAssets() {
  Rgb565* screen = BackBufferPixels();

  // Zero-filled, so a missing or short entry leaves the same picture on every run.
  TitlePicture = AllocatePicture(176, 220);
  LevelSelectPicture = AllocatePicture(176, 220);
  HelpPicture = AllocatePicture(176, 220);
  StatusBarPicture = AllocatePicture(176, 44);
  OnTile = AllocatePicture(22, 22);
  OffTile = AllocatePicture(22, 22);
  SelectorTile = AllocatePicture(22, 22);
  AllocateClip(StartupClip);
  AllocateClip(SelectClip);
  AllocateClip(ClickClip);

  ClearBackBuffer(0);

  // Without a data directory the pack stays closed and every entry reads as missing.
  const bool haveIndexPath =
      DataDirectory[0] != 0 && JoinPath(DataDirectory, TEXT("vornsel.idx"), PackIndexPath);
  const bool haveDataPath =
      DataDirectory[0] != 0 && JoinPath(DataDirectory, TEXT("vornsel.dat"), PackDataPath);
  if (haveIndexPath && haveDataPath) OpenPack(PackIndexPath, PackDataPath, 0);

  LoadFont("font.tga");
  if (screen != nullptr) DrawText("LOADING..", 16, 100, screen);
  // Shown before the long reads, and nothing else until the first frame.
  PresentFrame();

  ReadClip("startup.wav", StartupClip);
  ReadClip("select.wav", SelectClip);
  ReadClip("click.wav", ClickClip);

  DecodeKeptPicture("front.tga", 176, 220, TitlePicture);
  DecodeKeptPicture("levelselect.tga", 176, 220, LevelSelectPicture);
  DecodeKeptPicture("help.tga", 176, 220, HelpPicture);
  DecodeKeptPicture("game.tga", 176, 44, StatusBarPicture);
  DecodeKeptPicture("green.tga", 22, 22, OnTile);
  DecodeKeptPicture("blue.tga", 22, 22, OffTile);
  DecodeKeptPicture("selector.tga", 22, 22, SelectorTile);

  ResetRecords();
  LoadRecords();
  LoadLevelTable();

  CurrentScreen = ScreenTitle;
}

void ReleaseAssets() {
  // A clip may still be playing from a block about to be freed.
  StopClips();
  ReleasePicture(TitlePicture);
  ReleasePicture(LevelSelectPicture);
  ReleasePicture(HelpPicture);
  ReleasePicture(StatusBarPicture);
  ReleasePicture(OnTile);
  ReleasePicture(OffTile);
  ReleasePicture(SelectorTile);
  ReleaseClip(StartupClip);
  ReleaseClip(SelectClip);
  ReleaseClip(ClickClip);
  ReleaseFont();
  ClosePack(0);
}
