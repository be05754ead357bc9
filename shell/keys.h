// Key messages become latches that the screens poll once per frame.
#pragma once

#include "platform/platform.h"

enum GameKey { KeyUp, KeyDown, KeyLeft, KeyRight, KeyA, KeyB, KeyStart };

extern GXKeyList KeyCodeList;

void InitKeyInput();
void HandleKeyDown(WORD keyCode);
void HandleKeyUp(WORD keyCode);
int TakePress(GameKey key);
int IsHeld(GameKey key);
int TakeRelease(GameKey key);
