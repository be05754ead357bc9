// Files on the host under the device's file-system root. Device paths are backslash paths from
// "\"; a path with a ".." component or an embedded NUL is refused, and every open goes through the
// jail (file_jail.h), so neither a device path nor a link reaches outside the root. Only regular
// files open. Reads go through a buffer, so scanning an index record by record costs what its
// bytes cost. Before each file call the device may make it fail (crash tests).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/core_state.h"
#include "platform/host_interface.h"
#include "platform/core/file_jail.h"

using namespace platform::core;

namespace {

std::vector<std::string> SplitDevicePath(const std::u16string& devicePath, bool* valid) {
  std::vector<std::string> parts;
  std::u16string part;
  *valid = true;
  auto flush = [&] {
    if (part == u"..") {
      *valid = false;
    } else if (!part.empty() && part != u".") {
      parts.push_back(platform::ToUtf8(part));
    }
    part.clear();
  };
  for (char16_t unit : devicePath) {
    if (unit == 0) {
      *valid = false;
    } else if (unit == u'\\' || unit == u'/') {
      flush();
    } else {
      part += unit;
    }
  }
  flush();
  return parts;
}

std::string RootDirectory() {
  std::string root = platform::CurrentDevice()->FileSystemRoot();
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  return root.empty() ? "/" : root;
}

std::string JoinHost(const std::vector<std::string>& parts) {
  std::string host = RootDirectory();
  for (const std::string& part : parts) {
    if (host.back() != '/') {
      host += '/';
    }
    host += part;
  }
  return host;
}

// The host refused a call the device let go ahead: the device hears of it with errno intact.
void TellDevice(const char* operation, const std::string& hostPath) {
  int error = errno;
  platform::CurrentDevice()->FileCallFailed(operation, hostPath, error);
  errno = error;
}

bool MapPath(const std::u16string& devicePath, std::string* hostPath) {
  bool valid = false;
  std::vector<std::string> parts = SplitDevicePath(devicePath, &valid);
  if (!valid) {
    return false;
  }
  if (!platform::CurrentDevice()->PlaceFile(&parts)) {
    return false;
  }
  *hostPath = JoinHost(parts);
  return true;
}

// Splits a path argument into its host components, setting the last error when it cannot be used.
bool PartsOfArgument(LPCWSTR devicePath, std::vector<std::string>* parts) {
  if (devicePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bool valid = false;
  *parts = SplitDevicePath(devicePath, &valid);
  if (!valid) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!platform::CurrentDevice()->PlaceFile(parts)) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // the device keeps no such file
    return false;
  }
  if (platform::CurrentDevice()->Withholds(*parts)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

std::vector<std::string> ParentParts(const std::vector<std::string>& parts) {
  return std::vector<std::string>(parts.begin(), parts.end() - (parts.empty() ? 0 : 1));
}

// The folder that holds a file, opened inside the jail (links on the way followed while they stay
// in it); -1 with errno when there is none.
int OpenParent(const std::vector<std::string>& parts) {
  return OpenBeneath(platform::CurrentDevice()->FileSystemRoot(), ParentParts(parts),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, true);
}

bool ParentIsDirectory(const std::vector<std::string>& parts) {
  int fd = OpenParent(parts);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

DWORD ErrorFor(int error, const std::vector<std::string>& parts) {
  switch (error) {
    case ENOENT:
      return ParentIsDirectory(parts) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return kErrorFileExists;
    case ENOSPC:
      return kErrorDiskFull;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

bool Injected(const char* operation) { return platform::CurrentDevice()->BeforeFileCall(operation); }

OpenFile* FindFile(HANDLE file) {
  auto& files = CoreState().files;
  auto found = files.find(ValueOf(file));
  return found == files.end() ? nullptr : &found->second;
}

// A file's folder and its own name, for the calls that act on a name rather than a descriptor.
struct Entry {
  int folder = -1;
  std::string name;
  ~Entry() {
    if (folder >= 0) {
      close(folder);
    }
  }
};

bool OpenEntry(const std::vector<std::string>& parts, Entry* entry) {
  if (parts.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);  // the root itself is no file
    return false;
  }
  entry->folder = OpenParent(parts);
  if (entry->folder < 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFor(errno, parts));
    return false;
  }
  entry->name = parts.back();
  return true;
}

// What the name itself is, without following a link there: 0 when nothing is there.
mode_t TypeOf(const Entry& entry) {
  struct stat info {};
  return fstatat(entry.folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
             ? (info.st_mode & S_IFMT)
             : 0;
}

// The part of a read buffer not yet handed out is ahead of the descriptor's position: put the
// descriptor where the caller stands before it is used directly.
bool SettleBuffer(OpenFile* open) {
  bool settled = true;
  if (open->bufferUsed != 0 && open->bufferPosition != open->bufferUsed) {
    settled = lseek(open->fd, open->bufferStart + static_cast<off_t>(open->bufferPosition),
                    SEEK_SET) >= 0;
  }
  open->bufferUsed = 0;
  open->bufferPosition = 0;
  return settled;
}

int64_t PositionOf(const OpenFile& open) {
  if (open.bufferUsed != 0) {
    return open.bufferStart + static_cast<int64_t>(open.bufferPosition);
  }
  return lseek(open.fd, 0, SEEK_CUR);
}

}  // namespace

namespace platform::core {

BOOL CloseFileHandle(uintptr_t value) {
  auto& files = CoreState().files;
  auto found = files.find(value);
  bool failed = Injected("close");
  // The handle is gone either way, as after a failed close on the device.
  bool closed = close(found->second.fd) == 0;
  if (!failed && !closed && found->second.canWrite) {
    TellDevice("close", found->second.hostPath);
  }
  files.erase(found);
  ForgetHandle(value);
  if (failed || !closed) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

void CloseAllFiles() {
  State& state = CoreState();
  for (auto& [value, file] : state.files) {
    close(file.fd);
    ForgetHandle(value);
  }
  state.files.clear();
}

}  // namespace platform::core

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*share*/, SECURITY_ATTRIBUTES* /*security*/,
                   DWORD disposition, DWORD /*attributes*/, HANDLE /*templateFile*/) {
  if (Injected("open")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> parts;
  if (!PartsOfArgument(path, &parts)) {
    return INVALID_HANDLE_VALUE;
  }
  bool canRead = (access & GENERIC_READ) != 0;
  bool canWrite = (access & GENERIC_WRITE) != 0;
  if (!canRead && !canWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool creates = false;
  bool truncates = false;
  bool mustBeNew = false;
  switch (disposition) {
    case CREATE_NEW:
      creates = mustBeNew = true;
      break;
    case CREATE_ALWAYS:
      creates = truncates = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      creates = true;
      break;
    case TRUNCATE_EXISTING:
      if (!canWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncates = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // Truncating needs a writable descriptor even when the caller only reads. The open never
  // waits (a FIFO would block it) and never truncates: only a regular file may be cut.
  int mode = (canWrite || truncates) ? (canRead || truncates ? O_RDWR : O_WRONLY) : O_RDONLY;
  int flags = mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A file that may be created or replaced is never reached through a link at its own name.
  const bool followLast = !creates && !truncates;
  const std::string root = platform::CurrentDevice()->FileSystemRoot();
  bool existed = true;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    if (!mustBeNew) {
      fd = OpenBeneath(root, parts, flags, 0, followLast);
      if (fd >= 0 || errno != ENOENT || !creates) {
        break;
      }
    }
    // Not there: make it, and only as a new file, so that nothing raced into its place is used.
    fd = OpenBeneath(root, parts, flags | O_CREAT | O_EXCL, 0644, false);
    existed = fd < 0;
    if (fd >= 0 || errno != EEXIST || mustBeNew) {
      break;
    }
  }
  if (fd < 0) {
    TellDevice(canWrite || creates ? "create" : "open", JoinHost(parts));
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFor(errno, parts));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      (truncates && ftruncate(fd, 0) != 0)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);  // a folder, a device, a FIFO, a socket: not a file
    return INVALID_HANDLE_VALUE;
  }
  uintptr_t value = NewHandle(HandleKind::File);
  OpenFile& file = CoreState().files[value];
  file.fd = fd;
  file.canRead = canRead;
  file.canWrite = canWrite;
  file.hostPath = JoinHost(parts);
  file.readLimit = platform::CurrentDevice()->ReadLimit(parts);
  bool reportsExisting = (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed;
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return HandleFrom<HANDLE>(value);
}

namespace {

enum class Direction { Read, Write };

constexpr size_t kReadBuffer = 64 * 1024;

// One host transfer, repeated after a signal: bytes moved, 0 at the end of the file, -1 on error.
ssize_t HostTransfer(Direction direction, int fd, uint8_t* bytes, size_t count) {
  for (;;) {
    ssize_t done = direction == Direction::Read ? read(fd, bytes, count) : write(fd, bytes, count);
    if (done >= 0 || errno != EINTR) {
      return done;
    }
  }
}

// Reads the next bytes: from the buffer, straight into the caller's memory for a large request,
// or by filling the buffer. 0 at the end of the file, -1 on error.
ssize_t ReadSome(OpenFile* open, uint8_t* bytes, size_t count) {
  if (open->bufferPosition < open->bufferUsed) {
    size_t take = std::min(count, open->bufferUsed - open->bufferPosition);
    std::memcpy(bytes, open->buffer.data() + open->bufferPosition, take);
    open->bufferPosition += take;
    return static_cast<ssize_t>(take);
  }
  if (count >= kReadBuffer) {
    open->bufferUsed = open->bufferPosition = 0;  // the descriptor already stands where we read
    return HostTransfer(Direction::Read, open->fd, bytes, count);
  }
  open->buffer.resize(kReadBuffer);
  ssize_t filled = HostTransfer(Direction::Read, open->fd, open->buffer.data(), kReadBuffer);
  if (filled <= 0) {
    return filled;  // the buffer keeps what it held, still true of the file's bytes
  }
  open->bufferStart = lseek(open->fd, 0, SEEK_CUR) - filled;
  open->bufferUsed = static_cast<size_t>(filled);
  open->bufferPosition = 0;
  return ReadSome(open, bytes, count);
}

// The one loop behind ReadFile and WriteFile: checks the call, then moves bytes until the count
// is done, the file ends (reads only) or the host refuses, reporting what was moved either way.
BOOL Transfer(Direction direction, HANDLE file, uint8_t* bytes, DWORD count, DWORD* moved) {
  const bool reading = direction == Direction::Read;
  if (moved != nullptr) {
    *moved = 0;
  }
  if (Injected(reading ? "read" : "write")) {
    SetLastError(reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT);
    return FALSE;
  }
  OpenFile* open = FindFile(file);
  if (open == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(reading ? open->canRead : open->canWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (bytes == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!reading && !SettleBuffer(open)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (reading && open->readLimit >= 0) {
    const int64_t at = PositionOf(*open);
    const int64_t room = at >= 0 && at < open->readLimit ? open->readLimit - at : 0;
    count = static_cast<DWORD>(std::min<int64_t>(count, room));
  }
  DWORD total = 0;
  BOOL result = TRUE;
  while (total < count) {
    ssize_t done = reading ? ReadSome(open, bytes + total, count - total)
                           : HostTransfer(direction, open->fd, bytes + total, count - total);
    if (done == 0 && reading) {
      break;  // the end of the file
    }
    if (done <= 0) {
      if (done == 0) {
        errno = ENOSPC;  // a write that moves nothing has met the end of the room
      }
      TellDevice(reading ? "read" : "write", open->hostPath);
      SetLastError(reading                          ? ERROR_READ_FAULT
                   : done < 0 && errno == ENOSPC ? kErrorDiskFull
                                                 : ERROR_WRITE_FAULT);
      result = FALSE;
      break;
    }
    total += static_cast<DWORD>(done);
  }
  if (moved != nullptr) {
    *moved = total;
  }
  return result;
}

}  // namespace

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* /*overlapped*/) {
  return Transfer(Direction::Read, file, static_cast<uint8_t*>(buffer), count, bytesRead);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten,
               OVERLAPPED* /*overlapped*/) {
  // Written bytes are only read from; the shared loop takes one pointer type.
  return Transfer(Direction::Write, file, static_cast<uint8_t*>(const_cast<void*>(buffer)), count,
                  bytesWritten);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  if (Injected("seek")) {
    SetLastError(ERROR_READ_FAULT);
    return INVALID_SET_FILE_POINTER;
  }
  OpenFile* open = FindFile(file);
  if (open == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t move = distanceHigh == nullptr
                     ? static_cast<int64_t>(distance)
                     : static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance));
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = PositionOf(*open);
  } else if (method == FILE_END) {
    struct stat info {};
    base = fstat(open->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ERROR_READ_FAULT);
    return INVALID_SET_FILE_POINTER;
  }
  // A 64-bit move may be anything: a sum past the largest position is no position at all.
  if (move > 0 && base > INT64_MAX - move) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;  // base >= 0, so a negative move cannot overflow
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;  // the position stays where it was
  }
  if (distanceHigh == nullptr && target > 0xFFFFFFFELL) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the result would not fit the 32-bit answer
    return INVALID_SET_FILE_POINTER;
  }
  // A move within the buffered bytes (a rewound index) reads them again without the host.
  if (open->bufferUsed != 0 && target >= open->bufferStart &&
      target <= open->bufferStart + static_cast<int64_t>(open->bufferUsed)) {
    open->bufferPosition = static_cast<size_t>(target - open->bufferStart);
  } else {
    open->bufferUsed = open->bufferPosition = 0;
    if (lseek(open->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  }
  if (distanceHigh != nullptr) {
    *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  }
  SetLastError(ERROR_SUCCESS);  // lets a caller tell a position of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE file) {
  if (Injected("flush")) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  OpenFile* open = FindFile(file);
  if (open == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!open->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fsync(open->fd) != 0) {
    TellDevice("flush", open->hostPath);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (Injected("delete")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<std::string> parts;
  Entry entry;
  if (!PartsOfArgument(path, &parts) || !OpenEntry(parts, &entry)) {
    return FALSE;
  }
  if (TypeOf(entry) == S_IFDIR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A link there is removed itself; what it points at is never touched.
  if (unlinkat(entry.folder, entry.name.c_str(), 0) != 0) {
    TellDevice("delete", JoinHost(parts));
    SetLastError(ErrorFor(errno, parts));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags) {
  if (Injected("move")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<std::string> fromParts;
  std::vector<std::string> toParts;
  if (!PartsOfArgument(existingPath, &fromParts) || !PartsOfArgument(newPath, &toParts)) {
    return FALSE;
  }
  Entry from;
  Entry to;
  if (!OpenEntry(fromParts, &from) || !OpenEntry(toParts, &to)) {
    return FALSE;
  }
  if (TypeOf(from) == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const mode_t target = TypeOf(to);
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && target != 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (target == S_IFDIR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // rename() replaces atomically: the destination is always the old file or the new one. A link
  // at either name is moved or replaced itself, never followed.
  if (renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0) {
    TellDevice("move", JoinHost(toParts));
    SetLastError(ErrorFor(errno, toParts));
    return FALSE;
  }
  fsync(to.folder);  // make the new name itself survive a power cut
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE /*module*/, LPWSTR buffer, DWORD size) {
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string path = platform::CurrentDevice()->ModulePath();
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  std::copy(path.begin(), path.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

namespace platform {

std::string HostPathFor(const std::u16string& devicePath) {
  std::string host;
  return MapPath(devicePath, &host) ? host : std::string();
}

namespace {

// Makes a host path absolute and drops "." and ".." lexically.
std::vector<std::string> NormalHostParts(const std::string& hostPath) {
  std::string full = hostPath;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    full = std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/") + "/" + full;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) {
      end = full.size();
    }
    std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::u16string DevicePathFor(const std::string& hostPath) {
  std::vector<std::string> root = NormalHostParts(RootDirectory());
  std::vector<std::string> path = NormalHostParts(hostPath);
  if (path.size() < root.size() || !std::equal(root.begin(), root.end(), path.begin())) {
    return std::u16string();
  }
  std::u16string device;
  for (size_t i = root.size(); i < path.size(); ++i) {
    device += u'\\';
    device += FromUtf8(path[i]);
  }
  return device.empty() ? u"\\" : device;
}

}  // namespace platform
