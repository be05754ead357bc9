// The shared core's interface for the host side -- devices, host programs and tests: what the game
// never calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Queues a key or other input message for the window that has the focus: the main window (the
// first created window still alive); dropped when there is none. Posted and input messages keep
// their order in one queue.
void QueueInputMessage(UINT message, WPARAM wParam, LPARAM lParam);
// The host asks the main window to close: queues WM_CLOSE for it, as the device's shell would.
void RequestClose();
// Marks a window as needing a repaint; WM_PAINT is handed out only when nothing else waits.
void InvalidateWindow(HWND window);

// Inspection, for host programs and tests.
bool IsLiveWindow(HWND window);
HWND MainWindow();  // the first created window still alive, or null
std::u16string WindowTitle(HWND window);
size_t QueuedMessageCount();  // posted and input messages waiting (WM_PAINT not counted)
bool PaintPending();
size_t OpenHandleCount();     // files and mutexes still open

// The icon resource behind a handle from LoadIconW (for a device that shows the icon), or null.
struct ResourceImage;
const ResourceImage* IconImage(HICON icon);

// Forgets every window, class, handle, mutex and message, as if the process had just started:
// open files are closed, named mutexes released at the device and an open display closed.
// Tests call it between cases; the installed device stays.
void ResetPlatform();

// Device path ("\Program Files\x.dat") to host path under the device's file-system root; empty
// for a path the core refuses (a ".." component or an embedded NUL).
std::string HostPathFor(const std::u16string& devicePath);
// Host path to device path, when it lies under the root; empty otherwise.
std::u16string DevicePathFor(const std::string& hostPath);

// UTF-16 <-> UTF-8 for host programs.
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

}  // namespace platform
