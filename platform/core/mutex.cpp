// Named mutexes: the single-instance check's way of seeing another running copy. Every handle of
// one name in this process shares one entry; only the first create asks the device.
#include "platform/core/core_state.h"
#include "platform/host_interface.h"

using namespace platform::core;

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* /*security*/, BOOL /*initialOwner*/, LPCWSTR name) {
  State& state = CoreState();
  if (name == nullptr || name[0] == 0) {
    uintptr_t value = NewHandle(HandleKind::Mutex);
    state.mutexes[value] = std::u16string();
    SetLastError(ERROR_SUCCESS);
    return HandleFrom<HANDLE>(value);
  }
  std::u16string key(name);
  auto found = state.namedMutexes.find(key);
  DWORD error = ERROR_ALREADY_EXISTS;
  if (found == state.namedMutexes.end()) {
    switch (platform::CurrentDevice()->CreateNamedMutex(key)) {
      case platform::MutexOutcome::Created:
        found = state.namedMutexes.emplace(key, NamedMutex{0, true}).first;
        error = ERROR_SUCCESS;
        break;
      case platform::MutexOutcome::AlreadyExists:
        // Another copy holds it; this process holds nothing at the device.
        found = state.namedMutexes.emplace(key, NamedMutex{0, false}).first;
        break;
      case platform::MutexOutcome::Failed:
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
  }
  ++found->second.openHandles;
  uintptr_t value = NewHandle(HandleKind::Mutex);
  state.mutexes[value] = key;
  SetLastError(error);
  return HandleFrom<HANDLE>(value);
}

namespace platform::core {

BOOL CloseMutexHandle(uintptr_t value) {
  State& state = CoreState();
  std::u16string name = state.mutexes[value];
  state.mutexes.erase(value);
  ForgetHandle(value);
  if (!name.empty()) {
    auto found = state.namedMutexes.find(name);
    if (found != state.namedMutexes.end() && --found->second.openHandles <= 0) {
      bool held = found->second.heldAtDevice;
      state.namedMutexes.erase(found);
      if (held) {
        platform::CurrentDevice()->ReleaseNamedMutex(name);
      }
    }
  }
  return TRUE;
}

void ReleaseAllMutexes() {
  State& state = CoreState();
  for (auto& [name, entry] : state.namedMutexes) {
    if (entry.heldAtDevice) {
      platform::CurrentDevice()->ReleaseNamedMutex(name);
    }
  }
  for (auto& [value, name] : state.mutexes) {
    ForgetHandle(value);
  }
  state.namedMutexes.clear();
  state.mutexes.clear();
}

}  // namespace platform::core
