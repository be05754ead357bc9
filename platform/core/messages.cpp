// The message queue: one FIFO of posted and input messages in arrival order, and WM_PAINT, which
// is made up on demand for a window that needs painting when nothing else waits and stays until
// the window is validated.
#include "platform/core/core_state.h"
#include "platform/host_interface.h"

using namespace platform::core;

namespace {

bool Matches(HWND message, UINT id, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && message != window) {
    return false;
  }
  return (filterMin == 0 && filterMax == 0) || (id >= filterMin && id <= filterMax);
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG made{};
  made.hwnd = window;
  made.message = message;
  made.wParam = wParam;
  made.lParam = lParam;
  return made;  // no time stamp: reading the clock here would move the headless clock
}

// Finds the next message for the filter. Returns 1 for a queued message (at *index), 2 for a
// WM_PAINT made up for a window, 0 for nothing.
int FindNext(HWND window, UINT filterMin, UINT filterMax, size_t* index, MSG* paint) {
  State& state = CoreState();
  for (size_t i = 0; i < state.queue.size(); ++i) {
    const MSG& queued = state.queue[i];
    if (Matches(queued.hwnd, queued.message, window, filterMin, filterMax)) {
      *index = i;
      return 1;
    }
  }
  for (auto& [value, candidate] : state.windows) {
    HWND handle = HandleFrom<HWND>(value);
    if (candidate.alive && candidate.paintPending &&
        Matches(handle, WM_PAINT, window, filterMin, filterMax)) {
      *paint = Make(handle, WM_PAINT, 0, 0);
      return 2;
    }
  }
  return 0;
}

void Push(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreState().queue.push_back(Make(window, message, wParam, lParam));
}

}  // namespace

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  platform::CurrentDevice()->PumpEvents();
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t index = 0;
  MSG paint{};
  switch (FindNext(window, filterMin, filterMax, &index, &paint)) {
    case 1: {
      auto& queue = CoreState().queue;
      *message = queue[index];
      if ((removeFlags & PM_REMOVE) != 0) {
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
      }
      return TRUE;
    }
    case 2:
      *message = paint;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  platform::Device* device = platform::CurrentDevice();
  device->PumpEvents();
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  size_t index = 0;
  MSG paint{};
  int found = FindNext(window, filterMin, filterMax, &index, &paint);
  if (found == 0) {
    device->WaitForEvents();
    device->PumpEvents();
    found = FindNext(window, filterMin, filterMax, &index, &paint);
  }
  if (found == 0) {
    // Nothing can arrive any more (a headless device has nothing to wait for): fail, never hang.
    *message = MSG{};
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (found == 2) {
    *message = paint;
    return TRUE;
  }
  auto& queue = CoreState().queue;
  *message = queue[index];
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
  return message->message == WM_QUIT ? 0 : TRUE;
}

BOOL TranslateMessage(const MSG* /*message*/) { return FALSE; }  // no character messages

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) {
    return 0;
  }
  Window* target = LiveWindow(message->hwnd);
  if (target == nullptr || target->procedure == nullptr) {
    return 0;
  }
  WNDPROC procedure = target->procedure;
  return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && LiveWindow(window) == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  Push(window, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Push(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(exitCode)), 0);
}

namespace platform {

void QueueInputMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (HWND focus = MainWindow()) {
    Push(focus, message, wParam, lParam);
  }  // with no window, input has nowhere to go
}

void RequestClose() {
  if (HWND main = MainWindow()) {
    Push(main, WM_CLOSE, 0, 0);
  }
}

size_t QueuedMessageCount() { return CoreState().queue.size(); }

}  // namespace platform
