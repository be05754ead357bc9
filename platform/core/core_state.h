// The shared core's program-wide state: one handle table and the objects behind its handles.
// Only platform/core/*.cpp include this.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/platform.h"

namespace platform::core {

// Error codes the core reports that the game's header has no name for.
constexpr DWORD kErrorFileExists = 80;
constexpr DWORD kErrorDiskFull = 112;
constexpr DWORD kErrorResourceNotFound = 1814;
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorClassNotFound = 1407;
constexpr DWORD kErrorClassAlreadyExists = 1410;

enum class HandleKind { File, Mutex, Window, Icon, Brush, ForeignWindow };

// Small reads are served from a buffer that holds the bytes from bufferStart on; the descriptor
// stands at bufferStart + bufferUsed while the buffer holds anything.
struct OpenFile {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  std::string hostPath;  // for the device, when the host refuses a call on it
  int64_t readLimit = -1;  // reads end here, as at the end of the file; negative: none
  std::vector<uint8_t> buffer;
  int64_t bufferStart = 0;
  size_t bufferUsed = 0;
  size_t bufferPosition = 0;
};

struct WindowClass {
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
};

struct Window {
  std::u16string className;
  std::u16string title;
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
  bool alive = true;
  bool destroying = false;
  bool paintPending = true;  // a new window needs its first paint
  bool visible = false;
};

// Every handle of one name in this process shares one entry; the device is asked only for the
// first, and told when the last one closes if it created the mutex for us.
struct NamedMutex {
  int openHandles = 0;
  bool heldAtDevice = false;
};

struct State {
  // Handle values only grow, and ResetPlatform keeps the counter, so a stale handle from an
  // earlier run never names a new object. Steps of 4 keep every value even and non-null.
  uintptr_t nextHandle = 0x10000;
  std::map<uintptr_t, HandleKind> handles;
  std::map<uintptr_t, OpenFile> files;
  std::map<uintptr_t, std::u16string> mutexes;  // handle -> name, empty for an unnamed mutex
  std::map<std::u16string, NamedMutex> namedMutexes;
  std::map<std::u16string, WindowClass> classes;
  std::map<uintptr_t, Window> windows;  // dead windows stay, so their handles stay known
  std::map<uint32_t, uintptr_t> icons;  // resource id -> icon handle
  std::map<uintptr_t, uint32_t> iconIds;
  std::map<int, uintptr_t> stockObjects;
  uintptr_t foreignWindow = 0;
  std::deque<MSG> queue;  // posted and input messages in arrival order
  bool displayOpen = false;
};

State& CoreState();

uintptr_t NewHandle(HandleKind kind);
bool HandleIs(uintptr_t value, HandleKind kind);
void ForgetHandle(uintptr_t value);

inline uintptr_t ValueOf(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
template <typename T>
T HandleFrom(uintptr_t value) {
  return reinterpret_cast<T>(value);
}

// The live window behind a handle, or null.
Window* LiveWindow(HWND window);

// Per-module parts of ResetPlatform and CloseHandle.
void CloseAllFiles();
BOOL CloseFileHandle(uintptr_t value);
BOOL CloseMutexHandle(uintptr_t value);
void ReleaseAllMutexes();

}  // namespace platform::core
