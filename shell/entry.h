// Program entry, the single-instance check and the main window.
#pragma once

#include "platform/platform.h"

extern HINSTANCE InstanceHandle;
extern const WCHAR MainWindowClassName[];  // "RazezAde": class, mutex and search name
extern const WCHAR MainWindowTitle[];
extern const WCHAR KeyPressSoundDocument[];
// 1 once the main window has been destroyed; the frame loop ends at its next frame start.
extern int MainWindowDestroyed;

// status is S_OK or E_FAIL; *found is 1 when a running copy was found and brought forward.
HRESULT CheckSingleInstance(LPCWSTR name, LPCWSTR title, int* found);
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
