// Every file a host program or tool writes goes through here. A file is written whole to a fresh
// temporary beside it (a name of our own, made with O_CREAT | O_EXCL | O_NOFOLLOW, so whatever
// someone left under a likely name is never followed, written or deleted), flushed, and renamed
// over its name only when that name holds a regular file or nothing: a link, a folder or a
// device there is left as it was and the write refused with a message naming the path and what
// it is. Outputs that may be streams (a trace, a screenshot, a recording, an extracted entry) may
// also name a FIFO or a character device, which is written as a stream and never replaced, and
// "/dev/stdout", "/dev/stderr" or "/dev/fd/N", which are the descriptors already open.
//
// A temporary is made 0600 and given its final mode only once it is written, so no one else can
// open it on the way. Its writer holds a lock on it for as long as it lives; a later write of the
// same name removes the temporaries it finds whose lock no process holds (their writer was
// killed), and nothing else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace disk {

// "a directory", "a FIFO", "a character device", "a block device", "a socket", "a symbolic link".
std::string NodeKind(mode_t mode);

// A message "PATH: reason" as the reason alone, for callers that name the path themselves.
std::string WithoutPath(const std::string& why, const std::string& path);

// "-", "/dev/stdout" and the other names of descriptor 1, where a tool says nothing else.
bool IsStandardOutput(const std::string& path);

// How long a write to a FIFO waits for a reader before it gives up.
constexpr int kFifoReaderWaitMs = 1000;

enum class OutputStreams { Refused, Allowed };

// A folder opened once: every step that names a file in it names it relative to this descriptor,
// so the folder swapped for another (or for a link) on the way changes nothing of where files go.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // False with *why "PATH: cannot open the folder: reason".
  bool Open(const std::string& path, std::string* why);
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  // PATH/NAME, for messages.
  std::string Named(const std::string& name) const;
  // An exclusive lock on the folder itself, between the programs that switch files in it
  // together. Waits unless `wait` is false; then false when another holds it.
  bool Lock(bool wait);

 private:
  int fd_ = -1;
  std::string path_;
};

// Removes NAME.tmp-XXXXXX in the folder that are regular files of this user whose writer no
// longer holds them (its process is gone); the number removed.
int RemoveAbandonedTemporaries(int folderFd, const std::string& name);

// One output: opened, written, then committed (the temporary renamed into place, or the stream
// flushed). A replacement that is not committed is discarded, its temporary removed, whatever
// happens; a stream keeps what was written.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with *why "PATH: what is wrong". A new file gets `newFileMode` (less the umask); a
  // replaced one keeps its permissions.
  bool Open(const std::string& path, OutputStreams streams, std::string* why,
            mode_t newFileMode = 0666);
  // NAME in a folder already open, regular files only.
  bool Open(const Folder& folder, const std::string& name, std::string* why,
            mode_t newFileMode = 0666);
  // The open output, for writers that print; null before Open and after Commit.
  std::FILE* Stream() const { return file_; }
  bool IsStream() const { return stream_; }
  // False with *why "PATH: write failed: reason".
  bool Write(const void* bytes, size_t size, std::string* why);
  // Flushed to the disk and renamed over the path. False with *why "PATH: ...".
  bool Commit(std::string* why);
  // The temporary removed unwritten; a stream closed.
  void Discard();

  // The file put in place at once, to be written on where it stands (a recording that a crash
  // must not lose); Commit then flushes and closes it.
  bool Publish(std::string* why);

  // A replacement only: the new file is complete and flushed, but not in place yet.
  bool Finish(std::string* why);
  // After Finish: renamed over its path.
  bool Rename(std::string* why);
  // Closed with its temporary left where it is, for someone else to put in place.
  void Leave();
  // The temporary's own name in its folder while it is not in place; empty otherwise.
  const std::string& TemporaryName() const { return temporary_; }

 private:
  bool OpenIn(OutputStreams streams, std::string* why, mode_t newFileMode);
  bool PutInPlace(std::string* why);
  bool GiveFinalMode(std::string* why);
  bool OpenStream(mode_t kind, std::string* why);
  bool OpenDescriptor(int fd, std::string* why);
  bool Fail(const std::string& what, int error, std::string* why);

  std::string path_;
  std::string folder_;
  std::string name_;
  std::string temporary_;
  int folderFd_ = -1;
  int lockFd_ = -1;  // the temporary, locked while we may still write it or put it in place
  mode_t finalMode_ = 0600;
  std::FILE* file_ = nullptr;
  bool stream_ = false;
  bool ownsFile_ = true;  // false for standard output and other descriptors we were handed
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The whole of `bytes` as the file `path`, regular files only. False with *why "PATH: ...".
bool ReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* why,
                 mode_t newFileMode = 0666);
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why,
                 mode_t newFileMode = 0666);
// The whole of `bytes` as `path`, which may also be a stream.
bool WriteOutput(const std::string& path, const void* bytes, size_t size, std::string* why);

// A copy of the regular file NAME in the folder under a fresh name of its own beside it
// (NAME.old-XXXXXX, its name in *backup), to put back with RestoreBackup or drop with DropBackup.
// False with *why "PATH: ...".
bool KeepBackup(const Folder& folder, const std::string& name, std::string* backup,
                std::string* why);
bool RestoreBackup(const Folder& folder, const std::string& backup, const std::string& name,
                   std::string* why);
void DropBackup(const Folder& folder, const std::string& backup);

// Whether `name` is NAME.tmp-XXXXXX (or with another kind than "tmp") for this NAME.
bool IsFreshNameOf(const std::string& name, const std::string& of, const std::string& kind);

}  // namespace disk
