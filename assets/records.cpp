#include "assets/records.h"

#include "assets/data_directory.h"

BestRecord RecordTable[LevelCount];
const WCHAR RecordsFileName[] = TEXT("KQhighscore.dat");
const WCHAR RecordsTempFileName[] = TEXT("KQhighscore.tmp");

namespace {

// The file is the table's image: per level bestSeconds then bestFlips, int32 little-endian.
int32_t* RecordField(int byteIndex) {
  BestRecord& record = RecordTable[byteIndex / 8];
  return (byteIndex % 8) < 4 ? &record.bestSeconds : &record.bestFlips;
}

uint8_t RecordByte(int byteIndex) {
  const uint32_t value = static_cast<uint32_t>(*RecordField(byteIndex));
  return static_cast<uint8_t>(value >> (8 * (byteIndex % 4)));
}

// Replaces one byte of the table's image and keeps the field's other bytes, so a file cut off
// inside a record mixes its low bytes with the rest of the value that was there.
void SetRecordByte(int byteIndex, uint8_t byte) {
  int32_t* field = RecordField(byteIndex);
  const int shift = 8 * (byteIndex % 4);
  uint32_t value = static_cast<uint32_t>(*field);
  value = (value & ~(0xFFu << shift)) | (static_cast<uint32_t>(byte) << shift);
  *field = static_cast<int32_t>(value);
}

bool RecordsPath(LPCWSTR fileName, WCHAR* path) {
  // No data directory: nothing is opened, rather than a file beside whatever the current one is.
  if (DataDirectory[0] == 0) return false;
  return JoinPath(DataDirectory, fileName, path);
}

}  // namespace

void ResetRecords() {
  for (BestRecord& record : RecordTable) {
    record.bestSeconds = DefaultBest;
    record.bestFlips = DefaultBest;
  }
}

void LoadRecords() {
  WCHAR path[PathBufferSize];
  if (!RecordsPath(RecordsFileName, path)) return;
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  uint8_t image[RecordTableBytes];
  DWORD got = 0;
  if (!ReadFile(file, image, RecordTableBytes, &got, nullptr)) got = 0;
  CloseHandle(file);
  // A short file overlays only the first records; a longer one gives only its first 800 bytes.
  const int count = got < static_cast<DWORD>(RecordTableBytes) ? static_cast<int>(got) : RecordTableBytes;
  for (int i = 0; i < count; ++i) SetRecordByte(i, image[i]);
}

void SaveRecords() {
  WCHAR path[PathBufferSize];
  WCHAR tempPath[PathBufferSize];
  if (!RecordsPath(RecordsFileName, path) || !RecordsPath(RecordsTempFileName, tempPath)) return;

  uint8_t image[RecordTableBytes];
  for (int i = 0; i < RecordTableBytes; ++i) image[i] = RecordByte(i);

  // The new table goes to a file of its own and replaces the records file only once it is whole:
  // a crash or a failed write at any point leaves either the old table or the new one. That file
  // is made new, so whatever an interrupted save left in its place (a link too) is never written
  // through.
  DeleteFileW(tempPath);
  const HANDLE file = CreateFileW(tempPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(tempPath);
    return;
  }
  DWORD written = 0;
  bool complete = WriteFile(file, image, RecordTableBytes, &written, nullptr) &&
                  written == static_cast<DWORD>(RecordTableBytes);
  complete = complete && FlushFileBuffers(file);
  complete = CloseHandle(file) && complete;
  complete = complete && MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING);
  if (!complete) DeleteFileW(tempPath);
}
