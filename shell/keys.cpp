// Key messages become latches; the screens poll them once per frame.
#include "shell/keys.h"

GXKeyList KeyCodeList;

namespace {

// The nine latches, each 0 or 1.
struct KeyLatchSet {
  int pressA;
  int pressB;
  int pressStart;
  int heldUp;
  int heldDown;
  int heldLeft;
  int heldRight;
  int releaseUp;
  int releaseDown;
};

KeyLatchSet KeyLatches;

// A code matches a key when its 16 bits equal the list's entry; the entry is a short, so it is
// compared as 16 bits too, or a code with its top bit set would never match.
bool Matches(WORD keyCode, short listCode) { return keyCode == static_cast<WORD>(listCode); }

int* PressLatch(GameKey key) {
  switch (key) {
    case KeyA: return &KeyLatches.pressA;
    case KeyB: return &KeyLatches.pressB;
    case KeyStart: return &KeyLatches.pressStart;
    default: return nullptr;
  }
}

int* HeldLatch(GameKey key) {
  switch (key) {
    case KeyUp: return &KeyLatches.heldUp;
    case KeyDown: return &KeyLatches.heldDown;
    case KeyLeft: return &KeyLatches.heldLeft;
    case KeyRight: return &KeyLatches.heldRight;
    default: return nullptr;
  }
}

int* ReleaseLatch(GameKey key) {
  switch (key) {
    case KeyUp: return &KeyLatches.releaseUp;
    case KeyDown: return &KeyLatches.releaseDown;
    default: return nullptr;
  }
}

}  // namespace

void InitKeyInput() {
  GXOpenInput();
  KeyCodeList = GXGetDefaultKeys(GX_NORMALKEYS);
  KeyLatches = KeyLatchSet{};
}

// Each comparison stands alone, so a code the list gives to two keys acts on both.
void HandleKeyDown(WORD keyCode) {
  if (Matches(keyCode, KeyCodeList.vkA)) KeyLatches.pressA = 1;
  if (Matches(keyCode, KeyCodeList.vkB)) KeyLatches.pressB = 1;
  if (Matches(keyCode, KeyCodeList.vkStart)) KeyLatches.pressStart = 1;
  if (Matches(keyCode, KeyCodeList.vkLeft)) KeyLatches.heldLeft = 1;
  if (Matches(keyCode, KeyCodeList.vkRight)) KeyLatches.heldRight = 1;
  if (Matches(keyCode, KeyCodeList.vkUp)) KeyLatches.heldUp = 1;
  if (Matches(keyCode, KeyCodeList.vkDown)) KeyLatches.heldDown = 1;
}

void HandleKeyUp(WORD keyCode) {
  if (Matches(keyCode, KeyCodeList.vkLeft)) KeyLatches.heldLeft = 0;
  if (Matches(keyCode, KeyCodeList.vkRight)) KeyLatches.heldRight = 0;
  if (Matches(keyCode, KeyCodeList.vkUp)) {
    KeyLatches.heldUp = 0;
    KeyLatches.releaseUp = 1;
  }
  if (Matches(keyCode, KeyCodeList.vkDown)) {
    KeyLatches.heldDown = 0;
    KeyLatches.releaseDown = 1;
  }
  // A press that no handler took is withdrawn when its key goes up.
  if (Matches(keyCode, KeyCodeList.vkA)) KeyLatches.pressA = 0;
  if (Matches(keyCode, KeyCodeList.vkB)) KeyLatches.pressB = 0;
  if (Matches(keyCode, KeyCodeList.vkStart)) KeyLatches.pressStart = 0;
}

int TakePress(GameKey key) {
  int* latch = PressLatch(key);
  if (latch == nullptr) return 0;
  int pressed = *latch;
  *latch = 0;
  return pressed;
}

int IsHeld(GameKey key) {
  int* latch = HeldLatch(key);
  return latch != nullptr ? *latch : 0;
}

int TakeRelease(GameKey key) {
  int* latch = ReleaseLatch(key);
  if (latch == nullptr) return 0;
  int released = *latch;
  *latch = 0;
  return released;
}
