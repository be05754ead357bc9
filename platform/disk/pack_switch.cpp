#include "platform/disk/pack_switch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

namespace disk {

namespace {

constexpr size_t kMostSwitchBytes = 4096;
constexpr const char* kSwitchHeading = "razezade pack switch";
// While a record stands that cannot be settled, no build replaces the pack: what to do about it.
constexpr const char* kRemoveRecord =
    "; look at it and remove it, and 'razezade-pack build' can replace the pack again";

struct Switch {
  std::string index;   // vornsel.idx.tmp-XXXXXX
  std::string data;    // vornsel.dat.tmp-XXXXXX
  std::string backup;  // vornsel.idx.old-XXXXXX, or "-" when there was no index
};

std::string Written(const Switch& plan) {
  return std::string(kSwitchHeading) + "\nindex " + plan.index + "\ndata " + plan.data +
         "\nbackup " + plan.backup + "\n";
}

// What a marker says, only if it names the pack's own fresh names and nothing else: a marker is
// never a way to have other files renamed.
bool Read(const std::string& text, Switch* plan) {
  std::istringstream in(text);
  std::string heading;
  std::string key[3];
  std::string value[3];
  if (!std::getline(in, heading) || heading != kSwitchHeading) return false;
  for (int i = 0; i < 3; ++i) {
    if (!(in >> key[i] >> value[i])) return false;
  }
  std::string more;
  if (in >> more) return false;
  if (key[0] != "index" || key[1] != "data" || key[2] != "backup") return false;
  plan->index = value[0];
  plan->data = value[1];
  plan->backup = value[2];
  return IsFreshNameOf(plan->index, kPackIndexFile, "tmp") &&
         IsFreshNameOf(plan->data, kPackDataFile, "tmp") &&
         (plan->backup == "-" || IsFreshNameOf(plan->backup, kPackIndexFile, "old"));
}

// 1 when NAME is a regular file, 0 when nothing is there, -1 when something else is.
int Kind(const Folder& folder, const std::string& name) {
  struct stat info {};
  if (fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return S_ISREG(info.st_mode) ? 1 : -1;
}

void Remove(const Folder& folder, const std::string& name) {
  if (!name.empty() && name != "-" && Kind(folder, name) == 1)
    unlinkat(folder.Descriptor(), name.c_str(), 0);
}

// NAME's way into place: only over a regular file or nothing.
bool Move(const Folder& folder, const std::string& from, const std::string& to, std::string* why) {
  if (Kind(folder, to) < 0) {
    *why = folder.Named(to) + ": is no regular file, so it is not replaced";
    return false;
  }
  if (renameat(folder.Descriptor(), from.c_str(), folder.Descriptor(), to.c_str()) != 0) {
    *why = folder.Named(to) + ": cannot replace it: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The pack's leftovers when no switch is under way (the caller holds the folder's lock): the
// temporaries whose writer is gone, and every copy of an old index, which only a switch keeps.
void RemoveLeftovers(const Folder& folder) {
  for (const char* name : {kPackIndexFile, kPackDataFile, kPackSwitchFile})
    RemoveAbandonedTemporaries(folder.Descriptor(), name);
  const int listingFd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listingFd >= 0 ? fdopendir(listingFd) : nullptr;
  if (listing == nullptr) {
    if (listingFd >= 0) close(listingFd);
    return;
  }
  std::vector<std::string> copies;
  while (const dirent* entry = readdir(listing)) {
    if (IsFreshNameOf(entry->d_name, kPackIndexFile, "old")) copies.push_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& copy : copies) {
    struct stat info {};
    if (fstatat(folder.Descriptor(), copy.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      unlinkat(folder.Descriptor(), copy.c_str(), 0);
    }
  }
}

void Flush(const Folder& folder) { fsync(folder.Descriptor()); }

// The marker goes last: until it does, the switch can still be found and settled.
void Close(const Folder& folder, const Switch& plan) {
  Flush(folder);
  Remove(folder, plan.backup);
  unlinkat(folder.Descriptor(), kPackSwitchFile, 0);
  Flush(folder);
}

// The old index back where the new one went (or no index, when there was none before).
bool PutBackIndex(const Folder& folder, const Switch& plan, std::string* why) {
  if (plan.backup == "-") {
    if (unlinkat(folder.Descriptor(), kPackIndexFile, 0) == 0 || errno == ENOENT) return true;
    *why = std::strerror(errno);
    return false;
  }
  return RestoreBackup(folder, plan.backup, kPackIndexFile, why);
}

}  // namespace

Settled SettlePack(Folder& folder, bool wait, std::string* note) {
  if (!folder.Lock(wait)) {
    *note = folder.Path() + ": another program is replacing the pack; it is left to finish";
    return Settled::Busy;
  }
  const std::string marker = folder.Named(kPackSwitchFile);
  const int fd = openat(folder.Descriptor(), kPackSwitchFile,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    RemoveLeftovers(folder);
    return Settled::Nothing;
  }
  if (fd < 0) {
    *note = marker + ": cannot read it: " + std::strerror(errno) + kRemoveRecord;
    return Settled::Failed;
  }
  std::string text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<size_t>(info.st_size) <= kMostSwitchBytes) {
    text.resize(static_cast<size_t>(info.st_size));
    const ssize_t got = read(fd, &text[0], text.size());
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  close(fd);
  Switch plan;
  if (!Read(text, &plan)) {
    *note = marker + ": is no record of a pack switch; it is left as it is, and so is the pack" +
            kRemoveRecord;
    return Settled::Failed;
  }
  const bool newIndex = Kind(folder, plan.index) == 1;
  const bool newData = Kind(folder, plan.data) == 1;
  std::string why;
  if (newIndex && !newData) {
    // The data file goes in after the index: without it the index was never switched either.
    Remove(folder, plan.index);
    Close(folder, plan);
    *note = folder.Path() + ": a pack replacement was cut off and its new data file is gone; the "
                            "old pack stands";
    return Settled::Undone;
  }
  if (newIndex && !Move(folder, plan.index, kPackIndexFile, &why)) {
    Remove(folder, plan.data);
    Remove(folder, plan.index);
    Close(folder, plan);
    *note = folder.Path() + ": a pack replacement was cut off and cannot be finished (" + why +
            "); the old pack stands";
    return Settled::Undone;
  }
  if (newData && !Move(folder, plan.data, kPackDataFile, &why)) {
    std::string putBack;
    const bool restored = PutBackIndex(folder, plan, &putBack);
    Remove(folder, plan.data);
    if (!restored) {
      *note = folder.Path() + ": a pack replacement was cut off and cannot be finished (" + why +
              "), and the old index cannot be put back (" + putBack + ")";
      return Settled::Failed;
    }
    Close(folder, plan);
    *note = folder.Path() + ": a pack replacement was cut off and cannot be finished (" + why +
            "); the old pack stands";
    return Settled::Undone;
  }
  Close(folder, plan);
  *note = folder.Path() + ": a pack replacement was cut off; it is now finished";
  return Settled::Completed;
}

Settled SettlePack(const std::string& folderPath, std::string* note) {
  Folder folder;
  std::string why;
  if (!folder.Open(folderPath, &why)) return Settled::Nothing;
  return SettlePack(folder, false, note);
}

bool ReplacePackFiles(Folder& folder, Bytes index, Bytes data, std::string* why) {
  std::string note;
  if (SettlePack(folder, true, &note) == Settled::Failed) {
    *why = note;
    return false;
  }
  OutputFile dataFile;
  OutputFile indexFile;
  if (!dataFile.Open(folder, kPackDataFile, why) || !dataFile.Write(data.data, data.size, why) ||
      !dataFile.Finish(why) || !indexFile.Open(folder, kPackIndexFile, why) ||
      !indexFile.Write(index.data, index.size, why) || !indexFile.Finish(why)) {
    return false;
  }
  Switch plan{indexFile.TemporaryName(), dataFile.TemporaryName(), "-"};
  const int hadIndex = Kind(folder, kPackIndexFile);
  if (hadIndex < 0) {
    // Refused as the rename would refuse it, before anything moves.
    return indexFile.Rename(why);
  }
  if (hadIndex == 1 && !KeepBackup(folder, kPackIndexFile, &plan.backup, why)) return false;
  OutputFile marker;
  const std::string record = Written(plan);
  if (!marker.Open(folder, kPackSwitchFile, why) ||
      !marker.Write(record.data(), record.size(), why) || !marker.Commit(why)) {
    Remove(folder, plan.backup);
    return false;
  }
  if (!indexFile.Rename(why)) {
    Close(folder, plan);
    return false;
  }
  if (!dataFile.Rename(why)) {
    std::string putBack;
    if (!PutBackIndex(folder, plan, &putBack)) {
      // The marker and the new data file stay: the next run tries the switch again.
      dataFile.Leave();
      *why += "; and " + folder.Named(kPackIndexFile) + " could not be put back (" + putBack +
              "), so the new index stands beside the old data file until the next build";
      return false;
    }
    Close(folder, plan);
    return false;
  }
  Close(folder, plan);
  return true;
}

}  // namespace disk
