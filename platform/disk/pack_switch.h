// The pack's two files replaced together, all or nothing, whenever the writer is stopped (kill -9
// at any call included). No file system renames two files at once, so the switch is written down
// first: both new files are complete and flushed under fresh names (vornsel.idx.tmp-XXXXXX,
// vornsel.dat.tmp-XXXXXX), the old index is kept as vornsel.idx.old-XXXXXX, and a marker,
// vornsel.switch, names all three before the first rename. From the moment the marker stands the
// switch is as good as made: whoever finds the marker next (the pack tool on its next run, a host
// before it starts the game) finishes it. Before it, the old pack was never touched, and what the
// stopped writer left is removed. A rename that fails rather than is cut off puts the old index
// back, so the old pair stays together. The game reads vornsel.idx and vornsel.dat as ever.
#pragma once

#include <cstddef>
#include <string>

#include "platform/disk/output_file.h"

namespace disk {

constexpr const char* kPackIndexFile = "vornsel.idx";
constexpr const char* kPackDataFile = "vornsel.dat";
constexpr const char* kPackSwitchFile = "vornsel.switch";

struct Bytes {
  const void* data;
  size_t size;
};

// Both files of the pack in `folder`, replaced together. Holds the folder's lock while it works
// (another build of the same folder waits) and first settles what an earlier one left. False with
// *why "PATH: what went wrong"; the old pack then stands as it was.
bool ReplacePackFiles(Folder& folder, Bytes index, Bytes data, std::string* why);

enum class Settled {
  Nothing,    // no switch was left, nothing to do
  Completed,  // a switch that was cut off is now made: the new pack stands
  Undone,     // one that could not be made is undone: the old pack stands
  Busy,       // another program is switching the pack right now: left to it
  Failed,     // a switch was left that could not be settled: *note says why
};

// Finishes (or, where it cannot, undoes) a switch a stopped writer left in `folder`, and removes
// its leftovers. Never waits for the folder's lock unless `wait`. *note says what was done (or
// why nothing could be), as "PATH: ...", whenever the answer is not Nothing.
Settled SettlePack(Folder& folder, bool wait, std::string* note);

// The same on a folder named by its path; Nothing when it cannot be opened.
Settled SettlePack(const std::string& folderPath, std::string* note);

}  // namespace disk
