// The handle table, last error, CloseHandle and the reset that tests use between cases.
#include "platform/core/core_state.h"
#include "platform/host_interface.h"

namespace platform::core {

// Holds the state shared by the whole core in one function-local static and hands out handle
// values from it. NewHandle records the kind of each value, and CloseHandle uses that record to
// pick the close function for files and mutexes.
State& CoreState() {
  static State state;
  return state;
}

uintptr_t NewHandle(HandleKind kind) {
  State& state = CoreState();
  uintptr_t value = state.nextHandle;
  // Steps of 4 leave the two lowest bits as they started; SetForegroundWindow relies on bit 0
  // being clear.
  state.nextHandle += 4;
  state.handles[value] = kind;
  return value;
}

bool HandleIs(uintptr_t value, HandleKind kind) {
  const auto& handles = CoreState().handles;
  auto found = handles.find(value);
  return found != handles.end() && found->second == kind;
}

void ForgetHandle(uintptr_t value) { CoreState().handles.erase(value); }

}  // namespace platform::core

using namespace platform::core;

namespace {
// Each thread sees only its own last error.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

BOOL CloseHandle(HANDLE object) {
  uintptr_t value = ValueOf(object);
  const auto& handles = CoreState().handles;
  auto found = handles.find(value);
  if (found != handles.end()) {
    switch (found->second) {
      case HandleKind::File:
        return CloseFileHandle(value);
      case HandleKind::Mutex:
        return CloseMutexHandle(value);
      default:
        break;  // windows, icons, brushes and foreign windows are not closed this way
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

namespace platform {

size_t OpenHandleCount() {
  const State& state = CoreState();
  return state.files.size() + state.mutexes.size();
}

void ResetPlatform() {
  // Files and mutexes go first, because releasing them needs the tables that are replaced below.
  CloseAllFiles();
  ReleaseAllMutexes();
  State& state = CoreState();
  if (state.displayOpen) {
    CurrentDevice()->CloseDisplay();
  }
  // The counter survives the reset, so a handle kept from before cannot match a new one.
  uintptr_t keepCounter = state.nextHandle;
  state = State();
  state.nextHandle = keepCounter;
  SetLastError(ERROR_SUCCESS);
}

}  // namespace platform
