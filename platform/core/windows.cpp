// Window classes and windows: creation and destruction with their synchronous messages, the
// default procedure, finding windows (our own, then other copies' through the device), icons and
// stock brushes.
#include <cstring>

#include "platform/core/core_state.h"
#include "platform/host_interface.h"
#include "platform/resources.h"

using namespace platform::core;

namespace {

// A name pointer below 0x10000 is a resource id or an atom, never a string.
bool IsIntegerName(LPCWSTR name) { return ValueOf(name) < 0x10000; }

// Null becomes an empty string, since a std::u16string must not be built from a null pointer.
std::u16string Copy(LPCWSTR text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// Calls the window procedure directly, past the message queue, and hands back its result. A window
// that is gone or has no procedure yields 0.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* target = LiveWindow(window);
  if (target == nullptr || target->procedure == nullptr) {
    return 0;
  }
  WNDPROC procedure = target->procedure;  // the procedure may create or destroy windows
  return procedure(window, message, wParam, lParam);
}

}  // namespace

namespace platform::core {

// DestroyWindow clears alive but leaves the entry in the table, so being found is not enough to
// count as live.
Window* LiveWindow(HWND window) {
  auto& windows = CoreState().windows;
  auto found = windows.find(ValueOf(window));
  if (found == windows.end() || !found->second.alive) {
    return nullptr;
  }
  return &found->second;
}

}  // namespace platform::core

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr || IsIntegerName(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& classes = CoreState().classes;
  std::u16string name(windowClass->lpszClassName);
  if (classes.count(name) != 0) {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  classes[name] = WindowClass{windowClass->lpfnWndProc, windowClass->hIcon};
  // The size is taken after the insertion, so the first class gets 0xC001 and the second 0xC002.
  return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExW(DWORD /*exStyle*/, LPCWSTR className, LPCWSTR title, DWORD style, int /*x*/,
                     int /*y*/, int /*width*/, int /*height*/, HWND /*parent*/, HMENU /*menu*/,
                     HINSTANCE /*instance*/, LPVOID createParam) {
  State& state = CoreState();
  if (className == nullptr || IsIntegerName(className) ||
      state.classes.count(std::u16string(className)) == 0) {
    SetLastError(kErrorClassNotFound);
    return nullptr;
  }
  const WindowClass& windowClass = state.classes[std::u16string(className)];
  Window window;
  window.className = className;
  window.title = Copy(title);
  window.procedure = windowClass.procedure;
  window.icon = windowClass.icon;
  window.visible = (style & WS_VISIBLE) != 0;
  HWND handle = HandleFrom<HWND>(NewHandle(HandleKind::Window));
  // The window must be in the table before WM_CREATE goes out: Send finds the procedure through
  // LiveWindow, and the procedure may already use the handle.
  state.windows[ValueOf(handle)] = window;
  platform::CurrentDevice()->WindowCreated(handle, window.title, window.icon);
  // The device passes a creation record here; our procedures see the creation data itself.
  if (Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
    // A procedure refuses creation by returning -1. The window then goes through the normal
    // destruction, so the procedure receives WM_DESTROY as well.
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

BOOL DestroyWindow(HWND window) {
  Window* target = LiveWindow(window);
  // The destroying flag stops a procedure that calls DestroyWindow again while handling WM_DESTROY
  // from recursing; the inner call fails instead.
  if (target == nullptr || target->destroying) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  target->destroying = true;
  // The window is still alive during this call, so the procedure can go on using its handle.
  Send(window, WM_DESTROY, 0, 0);
  target = LiveWindow(window);  // looked up again: the procedure may have changed the table
  if (target != nullptr) {
    target->alive = false;
    target->paintPending = false;
  }
  auto& queue = CoreState().queue;
  // Drops what is still queued for the window, including messages posted during WM_DESTROY. A
  // WM_QUIT from PostQuitMessage survives, because it is queued with a null window.
  for (auto message = queue.begin(); message != queue.end();) {
    message = message->hwnd == window ? queue.erase(message) : message + 1;
  }
  platform::CurrentDevice()->WindowDestroyed(window);
  return TRUE;
}

BOOL ShowWindow(HWND window, int showCommand) {
  Window* target = LiveWindow(window);
  if (target == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  // The result is the earlier visibility, not success: showing a hidden window returns FALSE
  // without setting an error.
  bool wasVisible = target->visible;
  target->visible = showCommand != SW_HIDE;
  platform::CurrentDevice()->WindowShown(window, showCommand);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  Window* target = LiveWindow(window);
  if (target == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  // WM_PAINT is sent at once, ahead of anything queued. The pending flag is not cleared here;
  // DefWindowProcW clears it if the procedure passes the message on.
  if (target->paintPending) {
    Send(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  switch (message) {
    case WM_CLOSE:
      // This makes closing the default answer to WM_CLOSE. A procedure that handles the message
      // without passing it on keeps its window.
      DestroyWindow(window);
      return 0;
    case WM_PAINT:
      if (Window* target = LiveWindow(window)) {
        // Marks the window as painted. While the flag stays set, the message queue makes up
        // another WM_PAINT whenever nothing else matches.
        target->paintPending = false;
      }
      return 0;
    default:
      return 0;
  }
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  // Classes can be searched by name only, so an atom finds nothing.
  if (className != nullptr && IsIntegerName(className)) {
    return nullptr;
  }
  State& state = CoreState();
  for (auto& [value, window] : state.windows) {
    // A null class or title matches any window, while given ones must match exactly. Destroyed
    // windows are still in the table and have to be skipped.
    if (window.alive && (className == nullptr || window.className == className) &&
        (title == nullptr || window.title == title)) {
      return HandleFrom<HWND>(value);
    }
  }
  // An empty string asks the device for any class or title.
  if (platform::CurrentDevice()->FindForeignWindow(Copy(className), Copy(title))) {
    // One handle stands for whatever foreign window the device finds, and later searches return
    // the same one.
    if (state.foreignWindow == 0) {
      state.foreignWindow = NewHandle(HandleKind::ForeignWindow);
    }
    return HandleFrom<HWND>(state.foreignWindow);
  }
  return nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  // Callers may pass the handle with its lowest bit set; handles are never odd.
  uintptr_t value = ValueOf(window) & ~static_cast<uintptr_t>(1);
  // For a live window of this process the call succeeds without asking the device.
  if (LiveWindow(HandleFrom<HWND>(value)) != nullptr) {
    return TRUE;
  }
  if (value != 0 && HandleIs(value, HandleKind::ForeignWindow)) {
    // The device gets no handle here, since the single foreign handle does not tell one window
    // from another.
    return platform::CurrentDevice()->BringForeignWindowForward() ? TRUE : FALSE;
  }
  SetLastError(kErrorInvalidWindowHandle);
  return FALSE;
}

HICON LoadIconW(HINSTANCE /*instance*/, LPCWSTR name) {
  if (name == nullptr || !IsIntegerName(name)) {
    SetLastError(kErrorResourceNotFound);
    return nullptr;  // icons are found by id only
  }
  uint32_t id = static_cast<uint32_t>(ValueOf(name));
  if (platform::FindResourceImage(platform::kResourceGroupIcon, id) == nullptr) {
    SetLastError(kErrorResourceNotFound);
    return nullptr;
  }
  State& state = CoreState();
  auto found = state.icons.find(id);
  // Each id gets one handle, made on the first load and returned again afterwards. The reverse
  // entry in iconIds lets IconImage get from the handle back to the id.
  if (found == state.icons.end()) {
    uintptr_t value = NewHandle(HandleKind::Icon);
    found = state.icons.emplace(id, value).first;
    state.iconIds[value] = id;
  }
  return HandleFrom<HICON>(found->second);
}

HGDIOBJ GetStockObject(int object) {
  // Only these two brushes exist here. Each gets its handle on the first request and keeps it, so
  // repeated calls return equal values.
  if (object != WHITE_BRUSH && object != BLACK_BRUSH) {
    return nullptr;
  }
  State& state = CoreState();
  auto found = state.stockObjects.find(object);
  if (found == state.stockObjects.end()) {
    found = state.stockObjects.emplace(object, NewHandle(HandleKind::Brush)).first;
  }
  return HandleFrom<HGDIOBJ>(found->second);
}

namespace platform {

bool IsLiveWindow(HWND window) { return LiveWindow(window) != nullptr; }

// Picks the first live window in table order. Once that one is destroyed, the next live window
// takes its place and receives the input and close messages.
HWND MainWindow() {
  for (auto& [value, window] : CoreState().windows) {
    if (window.alive) {
      return HandleFrom<HWND>(value);
    }
  }
  return nullptr;
}

// A dead or unknown window gives an empty string, just as an untitled one does.
std::u16string WindowTitle(HWND window) {
  Window* target = LiveWindow(window);
  return target == nullptr ? std::u16string() : target->title;
}

void InvalidateWindow(HWND window) {
  if (Window* target = LiveWindow(window)) {
    // This is only a flag, so several calls before the next paint lead to a single WM_PAINT.
    target->paintPending = true;
  }
}

bool PaintPending() {
  for (auto& [value, window] : CoreState().windows) {
    if (window.alive && window.paintPending) {
      return true;
    }
  }
  return false;
}

// Goes from handle to id to the registered image, and returns null for a handle that LoadIconW did
// not issue. The pointer refers to the registry's own entry, so the caller must not free it.
const ResourceImage* IconImage(HICON icon) {
  const State& state = CoreState();
  auto found = state.iconIds.find(ValueOf(icon));
  if (found == state.iconIds.end()) {
    return nullptr;
  }
  return FindResourceImage(kResourceGroupIcon, found->second);
}

}  // namespace platform
