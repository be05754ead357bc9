/*
 * Drives the display, key latches and back buffer from a small window procedure of its own, on a
 * headless device made anew by SetUp. WM_CREATE opens the three, key messages go straight to the
 * latch handlers, and WM_DESTROY closes the display and releases the buffer. SetUp must come
 * before CreateTestWindow, because creating the window already uses the installed device.
 */
#include "tests/shell/test_window.h"

#include "draw/back_buffer.h"
#include "shell/display.h"
#include "shell/keys.h"

namespace foundation {

std::vector<SeenMessage> SeenMessages;
std::function<void(HWND, UINT, WPARAM)> OnMessage;
std::function<void()> OnDestroyed;

namespace {

const WCHAR TestClassName[] = TEXT("FoundationTest");

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SeenMessages.push_back({message, wParam});
  if (OnMessage) OnMessage(window, message, wParam);
  switch (message) {
    case WM_CREATE:
      OpenDisplay(window);
      InitKeyInput();
      CreateBackBuffer();
      return 0;
    case WM_DESTROY:
      CloseDisplay();
      ReleaseBackBuffer();
      PostQuitMessage(0);
      // Comes last, so the hook finds the display closed and the buffer released.
      if (OnDestroyed) OnDestroyed();
      return 1;
    case WM_KEYDOWN:
      // Keeps the low 16 bits of the wider wParam: 0x10041 would arrive as 0x0041.
      HandleKeyDown(static_cast<WORD>(wParam & 0xFFFF));
      return 1;
    case WM_KEYUP:
      HandleKeyUp(static_cast<WORD>(wParam & 0xFFFF));
      return 1;
    case WM_COMMAND:
      if (wParam == 1) {
        // WM_DESTROY is handled inside this call, so the display is already closed when the
        // command returns.
        DestroyWindow(window);
        return 1;
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::vector<SeenMessage> SeenInput() {
  std::vector<SeenMessage> input;
  for (const SeenMessage& seen : SeenMessages) {
    if (seen.message != WM_CREATE && seen.message != WM_PAINT && seen.message != WM_DESTROY) {
      input.push_back(seen);
    }
  }
  return input;
}

void HeadlessTest::SetUp() {
  platform::ResetPlatform();
  device = std::make_unique<platform::HeadlessDevice>();
  platform::InstallDevice(device.get());
  SeenMessages.clear();
  OnMessage = nullptr;
  OnDestroyed = nullptr;
  ReleaseBackBuffer();
  DisplayIsOpen = 0;
}

void HeadlessTest::TearDown() {
  // The hooks may refer to the finished test's locals; the window's end must not reach them.
  OnMessage = nullptr;
  OnDestroyed = nullptr;
  if (window != nullptr && platform::IsLiveWindow(window)) DestroyWindow(window);
  ReleaseBackBuffer();
  platform::ResetPlatform();
  // The platform holds a plain pointer to the device, so it must let go before the device is
  // deleted.
  platform::InstallDevice(nullptr);
  device.reset();
  window = nullptr;
}

void HeadlessTest::Restart() {
  TearDown();
  SetUp();
}

HWND HeadlessTest::CreateTestWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = TestWindowProc;
  windowClass.lpszClassName = TestClassName;
  RegisterClassW(&windowClass);
  window = CreateWindowExW(WS_EX_TOPMOST, TestClassName, TEXT("Test"), WS_VISIBLE, 0, 0, ScreenWidth,
                           ScreenHeight, nullptr, nullptr, nullptr, nullptr);
  return window;
}

}  // namespace foundation
