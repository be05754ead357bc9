// The resource pack: an index of 28-byte records and a data file, opened once and searched by name.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int PackSlotCount = 6;
constexpr int PackEntryNameSize = 20;
constexpr int PackEntrySize = 28;

struct PackEntry {
  char name[PackEntryNameSize];
  int32_t offset;
  int32_t third;  // read with the record, used by nothing
};

struct ResourcePackSlot {
  HANDLE indexFile;
  HANDLE dataFile;
};

extern ResourcePackSlot ResourcePack[PackSlotCount];

void OpenPack(LPCWSTR indexPath, LPCWSTR dataPath, int slot);
void ClosePack(int slot);
// The data file positioned at the entry's first byte, or INVALID_HANDLE_VALUE when not found.
HANDLE FindPackEntry(const char* name);
void ReadPackEntry(const char* name, void* buffer, DWORD count);
