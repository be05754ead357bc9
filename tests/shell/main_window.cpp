/*
 * Runs the game's own window procedure behind a recorder, on a headless device built anew for each
 * test. SetUp resets the platform and the globals that outlive a test; CreateTestWindow must come
 * after it. From then on messages pass through RecordingWindowProc, which notes them and calls the
 * hooks around MainWindowProc.
 */
#include "tests/shell/main_window.h"

#include "draw/back_buffer.h"
#include "shell/display.h"
#include "shell/entry.h"

namespace foundation {

std::vector<SeenMessage> SeenMessages;
std::function<void(HWND, UINT, WPARAM)> OnMessage;
std::function<void()> OnDestroyed;

namespace {

// Records the message, then hands it to the game's procedure, which does all the work.
LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Noted before it is handled, so a message sent from inside the procedure is listed after the
  // one that caused it.
  SeenMessages.push_back({message, wParam});
  if (OnMessage) OnMessage(window, message, wParam);
  const LRESULT result = MainWindowProc(window, message, wParam, lParam);
  if (message == WM_DESTROY && OnDestroyed) OnDestroyed();
  return result;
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
  MainWindowDestroyed = 0;
}

void HeadlessTest::TearDown() {
  // The hooks may refer to the finished test's locals; the window's end must not reach them.
  OnMessage = nullptr;
  OnDestroyed = nullptr;
  // A test may have destroyed the window itself. This must run while the device is still
  // installed, since closing the display belongs to the window's end.
  if (window != nullptr && platform::IsLiveWindow(window)) DestroyWindow(window);
  ReleaseBackBuffer();
  platform::ResetPlatform();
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
  windowClass.lpfnWndProc = RecordingWindowProc;
  windowClass.lpszClassName = MainWindowClassName;
  RegisterClassW(&windowClass);
  window = CreateWindowExW(WS_EX_TOPMOST, MainWindowClassName, MainWindowTitle, WS_VISIBLE, 0, 0,
                           ScreenWidth, ScreenHeight, nullptr, nullptr, nullptr, nullptr);
  return window;
}

}  // namespace foundation
