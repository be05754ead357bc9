// Files on the host under the device's file-system root. Device paths are backslash paths from
// "\"; a path with a ".." component or an embedded NUL is refused, so no device path reaches
// outside the root. Before each file call the device may make it fail (crash tests).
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

bool MapPath(const std::u16string& devicePath, std::string* hostPath) {
  bool valid = false;
  std::vector<std::string> parts = SplitDevicePath(devicePath, &valid);
  if (!valid) {
    return false;
  }
  std::string host = RootDirectory();
  for (const std::string& part : parts) {
    if (host.back() != '/') {
      host += '/';
    }
    host += part;
  }
  *hostPath = host;
  return true;
}

// Maps a path argument, setting the last error when it cannot be used.
bool MapArgument(LPCWSTR devicePath, std::string* hostPath) {
  if (devicePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!MapPath(devicePath, hostPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info {};
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& hostPath) {
  struct stat info {};
  return lstat(hostPath.c_str(), &info) == 0;
}

DWORD ErrorFor(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT:
      return IsDirectory(ParentOf(hostPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return kErrorFileExists;
    case ENOSPC:
      return kErrorDiskFull;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

bool Injected(const char* operation) { return platform::CurrentDevice()->FailFileCall(operation); }

OpenFile* FindFile(HANDLE file) {
  auto& files = CoreState().files;
  auto found = files.find(ValueOf(file));
  return found == files.end() ? nullptr : &found->second;
}

bool SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

namespace platform::core {

BOOL CloseFileHandle(uintptr_t value) {
  auto& files = CoreState().files;
  auto found = files.find(value);
  bool failed = Injected("close");
  // The handle is gone either way, as after a failed close on the device.
  bool closed = close(found->second.fd) == 0;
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
  std::string host;
  if (!MapArgument(path, &host)) {
    return INVALID_HANDLE_VALUE;
  }
  bool canRead = (access & GENERIC_READ) != 0;
  bool canWrite = (access & GENERIC_WRITE) != 0;
  if (!canRead && !canWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = 0;
  bool truncates = false;
  switch (disposition) {
    case CREATE_NEW:
      flags = O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags = O_CREAT | O_TRUNC;
      truncates = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags = O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!canWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags = O_TRUNC;
      truncates = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (IsDirectory(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool existed = Exists(host);
  // Truncating needs a writable descriptor even when the caller only reads.
  int mode = (canWrite || truncates) ? (canRead || truncates ? O_RDWR : O_WRONLY) : O_RDONLY;
  int fd = open(host.c_str(), mode | flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(ErrorFor(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  uintptr_t value = NewHandle(HandleKind::File);
  CoreState().files[value] = OpenFile{fd, canRead, canWrite};
  bool reportsExisting = (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed;
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return HandleFrom<HANDLE>(value);
}

namespace {

enum class Direction { Read, Write };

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
  DWORD total = 0;
  BOOL result = TRUE;
  while (total < count) {
    ssize_t done = reading ? read(open->fd, bytes + total, count - total)
                           : write(open->fd, bytes + total, count - total);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done == 0 && reading) {
      break;  // the end of the file
    }
    if (done <= 0) {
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
    base = lseek(open->fd, 0, SEEK_CUR);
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
  if (lseek(open->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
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
  std::string host;
  if (!MapArgument(path, &host)) {
    return FALSE;
  }
  if (IsDirectory(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetLastError(ErrorFor(errno, host));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags) {
  if (Injected("move")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string from;
  std::string to;
  if (!MapArgument(existingPath, &from) || !MapArgument(newPath, &to)) {
    return FALSE;
  }
  if (!Exists(from)) {
    SetLastError(ErrorFor(ENOENT, from));
    return FALSE;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && Exists(to)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && IsDirectory(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // rename() replaces atomically: the destination is always the old file or the new one.
  if (rename(from.c_str(), to.c_str()) != 0) {
    SetLastError(ErrorFor(errno, to));
    return FALSE;
  }
  SyncDirectory(ParentOf(to));  // make the new name itself survive a power cut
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
