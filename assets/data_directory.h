// The data directory: "Graph\" beside the executable, where the pack and the records file lie.
#pragma once

#include "platform/platform.h"

constexpr int PathBufferSize = 262;

// Empty when the executable's path does not leave room for it; nothing is opened from it then.
extern WCHAR DataDirectory[PathBufferSize];

void ResolveDataDirectory();
// out receives first then second; a result that does not fit leaves out empty and returns false.
bool JoinPath(LPCWSTR first, LPCWSTR second, LPWSTR out);
