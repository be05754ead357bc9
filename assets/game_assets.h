// Everything the screens need from the pack, loaded once behind "LOADING.." and released at the end.
#pragma once

#include "draw/rgb565.h"
#include "shell/clip.h"

constexpr int StartupClipBytes = 86000;
constexpr int SelectClipBytes = 3000;
constexpr int ClickClipBytes = 6000;

extern Rgb565* TitlePicture;        // "front.tga" 176 x 220
extern Rgb565* LevelSelectPicture;  // "levelselect.tga" 176 x 220
extern Rgb565* HelpPicture;         // "help.tga" 176 x 220
extern Rgb565* StatusBarPicture;    // "game.tga" 176 x 44
extern Rgb565* OnTile;              // "green.tga" 22 x 22
extern Rgb565* OffTile;             // "blue.tga" 22 x 22
extern Rgb565* SelectorTile;        // "selector.tga" 22 x 22
extern SoundClip StartupClip;       // "startup.wav"
extern SoundClip SelectClip;        // "select.wav"
extern SoundClip ClickClip;         // "click.wav"

void LoadAssets();
void ReleaseAssets();
