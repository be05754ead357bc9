// Program entry, the single-instance check and the main window.
#include "shell/entry.h"

#include "draw/back_buffer.h"
#include "game/frame_loop.h"
#include "shell/display.h"
#include "shell/keys.h"

HINSTANCE InstanceHandle = nullptr;
const WCHAR MainWindowClassName[] = TEXT("RazezAde");
const WCHAR MainWindowTitle[] = TEXT("RazezAde");
// Switches the key-press sound off; nothing ever switches it back.
const WCHAR KeyPressSoundDocument[] = TEXT(
    "<wap-provisioningdoc>"
    "<characteristic type=\"Sounds\">"
    "<characteristic type=\"ControlPanel\\Sounds\\KeyPress\">"
    "<parm name=\"Mode\" value=\"0\"/> <!-- 0=none, 1=tone, 2=click -->"
    "</characteristic>"
    "</characteristic>"
    "</wap-provisioningdoc>");
int MainWindowDestroyed = 0;

namespace {

constexpr int SingleInstanceAttempts = 5;
constexpr DWORD WindowSearchPauseMilliseconds = 500;
constexpr int IconResourceId = 101;
constexpr WPARAM CloseCommand = 1;

}  // namespace

// A running copy may hold the mutex before its window exists, so each attempt looks twice with a
// pause between; a copy that ends meanwhile lets the next attempt create the mutex anew.
HRESULT CheckSingleInstance(LPCWSTR name, LPCWSTR title, int* found) {
  for (int attempt = 0; attempt < SingleInstanceAttempts; ++attempt) {
    *found = 0;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return E_FAIL;
    // The only copy keeps its mutex open until the process ends.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return S_OK;
    CloseHandle(mutex);
    HWND window = FindWindowW(name, title);
    if (window == nullptr) {
      Sleep(WindowSearchPauseMilliseconds);
      window = FindWindowW(name, title);
    }
    if (window != nullptr) {
      SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1));
      *found = 1;
      return S_OK;
    }
  }
  return E_FAIL;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      MainWindowDestroyed = 0;
      OpenDisplay(window);
      InitKeyInput();
      CreateBackBuffer();
      DMProcessConfigXML(KeyPressSoundDocument, CFGFLAG_PROCESS, nullptr);
      return 0;
    case WM_DESTROY:
      CloseDisplay();
      ReleaseBackBuffer();
      // The frame loop looks at this at its next frame start: nothing may draw or copy after it.
      MainWindowDestroyed = 1;
      PostQuitMessage(0);
      return 1;
    case WM_KEYDOWN:
      HandleKeyDown(static_cast<WORD>(wParam & 0xFFFF));
      return 1;
    case WM_KEYUP:
      HandleKeyUp(static_cast<WORD>(wParam & 0xFFFF));
      return 1;
    case WM_COMMAND:
      if (wParam == CloseCommand) {
        DestroyWindow(window);
        return 1;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPWSTR /*commandLine*/,
            int showCommand) {
  InstanceHandle = instance;

  int found = 0;
  if (CheckSingleInstance(MainWindowClassName, MainWindowTitle, &found) == E_FAIL || found != 0) {
    return 0;
  }

  WNDCLASSW windowClass;
  windowClass.style = 0;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = InstanceHandle;
  windowClass.hIcon = LoadIconW(InstanceHandle, MAKEINTRESOURCEW(IconResourceId));
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = MainWindowClassName;
  if (RegisterClassW(&windowClass) == 0) return 0;

  HWND window = CreateWindowExW(WS_EX_TOPMOST, MainWindowClassName, MainWindowTitle, WS_VISIBLE,
                                0, 0, ScreenWidth, ScreenHeight, nullptr, nullptr, InstanceHandle,
                                nullptr);
  if (window == nullptr) return 0;
  // Without its back buffer the game has nowhere to draw: end as a failed start does.
  if (BackBufferPixels() == nullptr) {
    if (MainWindowDestroyed == 0) DestroyWindow(window);
    return 0;
  }

  ShowWindow(window, showCommand);
  UpdateWindow(window);
  CopyToDisplay();
  RunGame();
  // The window may have gone already while the game ran; its handle is then stale.
  if (MainWindowDestroyed == 0) DestroyWindow(window);
  return 0;
}
