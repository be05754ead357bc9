// A save that was cut off (a kill, a power cut) leaves its temporary file behind; the next start
// removes it, so that nothing gathers in the player's folders. Host programs call this once the
// game's device is installed and no other copy can be saving.
#pragma once

#include "assets/data_directory.h"
#include "assets/records.h"
#include "platform/platform.h"

namespace platform {

inline void RemoveInterruptedRecordsSave() {
  // The game's own rule for its folder; the game works it out again, the same, when it starts.
  ResolveDataDirectory();
  WCHAR path[PathBufferSize];
  if (DataDirectory[0] != 0 && JoinPath(DataDirectory, RecordsTempFileName, path)) {
    DeleteFileW(path);  // a link there goes, never what it points at
  }
}

}  // namespace platform
