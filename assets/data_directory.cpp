#include "assets/data_directory.h"

WCHAR DataDirectory[PathBufferSize];

namespace {

const WCHAR DataSubdirectory[] = TEXT("Graph\\");
constexpr int DataSubdirectoryLength = 6;

// Length of a string that must end within limit characters, or -1 when it does not.
int BoundedLength(LPCWSTR text, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (text[i] == 0) return i;
  }
  return -1;
}

}  // namespace

void ResolveDataDirectory() {
  DataDirectory[0] = 0;
  // One character more than the platform's limit, so that a path cut short by the call can be
  // told from one that fits: only a path shorter than MAX_PATH is taken.
  WCHAR modulePath[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH + 1);
  const int length = BoundedLength(modulePath, MAX_PATH + 1);
  if (length <= 0 || length >= static_cast<int>(MAX_PATH)) return;

  int lastBackslash = length - 1;
  while (lastBackslash >= 0 && modulePath[lastBackslash] != TEXT('\\')) --lastBackslash;
  if (lastBackslash < 0) return;  // no directory to put "Graph\" in

  // The executable's directory with its backslash, "Graph\" and the terminator must all fit.
  const int directoryLength = lastBackslash + 1;
  if (directoryLength + DataSubdirectoryLength + 1 > PathBufferSize) return;
  for (int i = 0; i < directoryLength; ++i) DataDirectory[i] = modulePath[i];
  for (int i = 0; i <= DataSubdirectoryLength; ++i) {
    DataDirectory[directoryLength + i] = DataSubdirectory[i];
  }
}

bool JoinPath(LPCWSTR first, LPCWSTR second, LPWSTR out) {
  if (out == nullptr) return false;
  const int firstLength = first ? BoundedLength(first, PathBufferSize) : 0;
  const int secondLength = second ? BoundedLength(second, PathBufferSize) : 0;
  // Refused rather than cut: a shortened path would name some other file.
  if (firstLength < 0 || secondLength < 0 || firstLength + secondLength + 1 > PathBufferSize) {
    out[0] = 0;
    return false;
  }
  for (int i = 0; i < firstLength; ++i) out[i] = first[i];
  for (int i = 0; i < secondLength; ++i) out[firstLength + i] = second[i];
  out[firstLength + secondLength] = 0;
  return true;
}
