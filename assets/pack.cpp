#include "assets/pack.h"

ResourcePackSlot ResourcePack[PackSlotCount] = {
    {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE}, {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE},
    {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE}, {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE},
    {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE}, {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE},
};

namespace {

bool IsPackSlot(int slot) { return slot >= 0 && slot < PackSlotCount; }

HANDLE OpenForReading(LPCWSTR path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int32_t ReadInt32Le(const uint8_t* bytes) {
  const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

// Records are little-endian on disk whatever the host, so they are decoded field by field.
PackEntry DecodePackEntry(const uint8_t* record) {
  PackEntry entry;
  for (int i = 0; i < PackEntryNameSize; ++i) entry.name[i] = static_cast<char>(record[i]);
  entry.offset = ReadInt32Le(record + PackEntryNameSize);
  entry.third = ReadInt32Le(record + PackEntryNameSize + 4);
  return entry;
}

// The field holds exactly the name's characters followed by a NUL; whatever follows the NUL is
// padding. A name of 20 or more characters cannot fit and never matches.
bool NameFieldMatches(const char* field, const char* name) {
  for (int i = 0; i < PackEntryNameSize; ++i) {
    if (field[i] != name[i]) return false;
    if (name[i] == 0) return true;
  }
  return false;
}

}  // namespace

void OpenPack(LPCWSTR indexPath, LPCWSTR dataPath, int slot) {
  if (!IsPackSlot(slot)) return;
  ResourcePack[slot].indexFile = OpenForReading(indexPath);
  ResourcePack[slot].dataFile = OpenForReading(dataPath);
}

void ClosePack(int slot) {
  if (!IsPackSlot(slot)) return;
  ResourcePackSlot& pack = ResourcePack[slot];
  if (pack.indexFile != INVALID_HANDLE_VALUE) CloseHandle(pack.indexFile);
  if (pack.dataFile != INVALID_HANDLE_VALUE) CloseHandle(pack.dataFile);
  pack.indexFile = INVALID_HANDLE_VALUE;
  pack.dataFile = INVALID_HANDLE_VALUE;
}

HANDLE FindPackEntry(const char* name) {
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  for (int slot = 0; slot < PackSlotCount; ++slot) {
    const ResourcePackSlot& pack = ResourcePack[slot];
    if (pack.indexFile == INVALID_HANDLE_VALUE) continue;
    // Every lookup scans from the top, so the order of earlier lookups never matters. An index we
    // cannot rewind would be read from wherever it stood: skip it instead.
    if (SetFilePointer(pack.indexFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) continue;
    for (;;) {
      uint8_t record[PackEntrySize];
      DWORD got = 0;
      const BOOL ok = ReadFile(pack.indexFile, record, PackEntrySize, &got, nullptr);
      // The end of the index, a failed read, or a partial last record: this slot has no more.
      if (!ok || got != static_cast<DWORD>(PackEntrySize)) break;
      const PackEntry entry = DecodePackEntry(record);
      if (!NameFieldMatches(entry.name, name)) continue;
      // The first match decides; a record we cannot honour makes the entry not found rather than
      // letting a reader take bytes from wherever the data file happened to stand.
      if (pack.dataFile == INVALID_HANDLE_VALUE || entry.offset < 0) return INVALID_HANDLE_VALUE;
      if (SetFilePointer(pack.dataFile, entry.offset, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER) {
        return INVALID_HANDLE_VALUE;
      }
      return pack.dataFile;
    }
  }
  return INVALID_HANDLE_VALUE;
}

void ReadPackEntry(const char* name, void* buffer, DWORD count) {
  const HANDLE data = FindPackEntry(name);
  if (data == INVALID_HANDLE_VALUE || buffer == nullptr) return;
  // The caller's fixed count, not the entry's length: a short entry reads on into the next one.
  DWORD got = 0;
  ReadFile(data, buffer, count, &got, nullptr);
}
