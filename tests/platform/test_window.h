// A window procedure that records what it receives and leaves the rest to DefWindowProcW.
#pragma once

#include <vector>

#include "platform/platform.h"

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// Inline, so that every source file including this header shares one list. It grows until
// MakeTestWindow clears it.
inline std::vector<Received> receivedMessages;
inline LRESULT createResult = 0;

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  receivedMessages.push_back(Received{window, message, wParam});
  // Win32 takes -1 from WM_CREATE as a refusal: the window is destroyed and CreateWindowExW
  // returns null.
  if (message == WM_CREATE) {
    return createResult;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

inline bool RegisterTestClass(const WCHAR* name) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = name;
  return RegisterClassW(&windowClass) != 0;
}

inline HWND MakeTestWindow(const WCHAR* title = TEXT("Test")) {
  // Cleared before the window is created, so the messages sent during creation stay countable
  // afterwards.
  receivedMessages.clear();
  createResult = 0;
  // The result is ignored, since registering the same class name again fails while the class
  // itself remains usable.
  RegisterTestClass(TEXT("TestClass"));
  return CreateWindowExW(0, TEXT("TestClass"), title, WS_VISIBLE, 0, 0, 176, 220, nullptr, nullptr,
                         nullptr, nullptr);
}

inline int CountReceived(UINT message) {
  int count = 0;
  for (const Received& received : receivedMessages) {
    count += received.message == message ? 1 : 0;
  }
  return count;
}
