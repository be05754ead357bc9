#include "platform/sdl/instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform::sdl {

namespace {

constexpr const char* kFilePrefix = "razezade-";
constexpr size_t kMaxTextUnits = 256;
constexpr size_t kMaxRequestBytes = 16 + 2 * 4 * kMaxTextUnits;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string Errno() { return std::strerror(errno); }

// A mutex name as a file name: letters, digits, '-' and '_' as they are, anything else as %XXXX.
std::string FileSafe(const std::u16string& name) {
  std::string safe;
  for (char16_t unit : name) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
        (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_') {
      safe += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "%%%04x", static_cast<unsigned>(unit));
      safe += escaped;
    }
  }
  return safe;
}

bool PeerIsUs(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
    return false;
  }
  return peer.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) {
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string EncodeText(const std::u16string& text) {
  if (text.empty()) {
    return "-";
  }
  std::string encoded;
  for (char16_t unit : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(unit));
    encoded += hex;
  }
  return encoded;
}

bool DecodeText(const std::string& encoded, std::u16string* text) {
  text->clear();
  if (encoded == "-") {
    return true;
  }
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() / 4 > kMaxTextUnits) {
    return false;
  }
  for (size_t i = 0; i < encoded.size(); i += 4) {
    unsigned value = 0;
    for (size_t j = i; j < i + 4; ++j) {
      char c = encoded[j];
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    *text += static_cast<char16_t>(value);
  }
  return true;
}

}  // namespace

// The thread that waits on one held socket: it accepts, checks the peer, reads each connection's
// one line within its deadline and hands complete ones over. Nothing here touches the game.
class SingleInstance::Listener {
 public:
  Listener(int listenFd, std::function<void(Request)> handOver)
      : listenFd_(listenFd),
        stopFd_(eventfd(0, EFD_CLOEXEC)),
        spareFd_(open("/dev/null", O_RDONLY | O_CLOEXEC)),
        handOver_(std::move(handOver)) {
    if (stopFd_ >= 0) {
      thread_ = std::thread([this] { Run(); });
    }
  }
  ~Listener() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      ssize_t put = write(stopFd_, &one, sizeof one);
      (void)put;
      thread_.join();
    }
    if (stopFd_ >= 0) {
      close(stopFd_);
    }
    if (spareFd_ >= 0) {
      close(spareFd_);
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool Running() const { return thread_.joinable(); }

 private:
  struct Connection {
    int fd = -1;
    int64_t deadline = 0;
    std::string received;
    bool readable = false;
  };

  void Run() {
    std::vector<Connection> open;  // oldest first
    std::vector<pollfd> watched;
    for (;;) {
      int64_t now = NowMs();
      // While the process has no descriptor to spare, the socket is left unwatched for a moment
      // rather than polled ready and refused in a spin.
      const bool resting = now < acceptRestUntil_;
      watched.assign({pollfd{stopFd_, POLLIN, 0}, pollfd{resting ? -1 : listenFd_, POLLIN, 0}});
      int timeout = resting ? static_cast<int>(acceptRestUntil_ - now) : -1;
      for (const Connection& connection : open) {
        watched.push_back(pollfd{connection.fd, POLLIN, 0});
        const int64_t left = connection.deadline > now ? connection.deadline - now : 0;
        timeout = timeout < 0 || left < timeout ? static_cast<int>(left) : timeout;
      }
      if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
        break;  // nothing more can be waited for; askers then time out on their side
      }
      if (watched[0].revents != 0) {
        break;
      }
      for (size_t i = 0; i < open.size(); ++i) {
        open[i].readable = watched[i + 2].revents != 0;
      }
      now = NowMs();
      if (watched[1].revents != 0) {
        AcceptAll(now, &open);
      }
      for (Connection& connection : open) {
        if (connection.readable) {
          Read(&connection);
        } else if (now >= connection.deadline) {
          close(connection.fd);  // it never sent its line in time
          connection.fd = -1;
        }
      }
      open.erase(std::remove_if(open.begin(), open.end(), [](const Connection& c) { return c.fd < 0; }),
                 open.end());
    }
    for (Connection& connection : open) {
      close(connection.fd);
    }
  }

  // The oldest connection that has sent nothing (else the oldest), closed to make room.
  static void DropOne(std::vector<Connection>* open) {
    auto silent = std::find_if(open->begin(), open->end(),
                               [](const Connection& c) { return c.received.empty(); });
    auto dropped = silent != open->end() ? silent : open->begin();
    close(dropped->fd);
    open->erase(dropped);
  }

  void AcceptAll(int64_t now, std::vector<Connection>* open) {
    for (;;) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // No descriptor left: an idle connection of ours gives its own up for the new one, as
        // the limit would have it anyway; with none to give, the spare one kept for this takes
        // the asker off the queue, which is hung up on, and the socket rests a moment.
        if (!open->empty()) {
          DropOne(open);
          continue;
        }
        if (spareFd_ >= 0) {
          close(spareFd_);
          spareFd_ = -1;
          int refused = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (refused >= 0) {
            close(refused);
          }
          spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        acceptRestUntil_ = now + kAcceptRestMs;
        return;
      }
      if (fd < 0) {
        return;
      }
      if (!PeerIsUs(fd)) {
        close(fd);  // another user's process is never answered
        continue;
      }
      if (open->size() >= kMostConnections) {
        DropOne(open);
      }
      // A real asker sends its line as it connects: it is often there already.
      open->push_back(Connection{fd, now + kReplyTimeoutMs, std::string(), true});
    }
  }

  // A request is one line and nothing else: anything after its newline, or a line too long, and
  // the asker is hung up on without an answer.
  void Read(Connection* connection) {
    char buffer[256];
    bool ended = false;
    for (;;) {
      ssize_t got = recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        connection->received.append(buffer, static_cast<size_t>(got));
        if (connection->received.size() > kMaxRequestBytes) {
          ended = true;
          break;
        }
        continue;
      }
      ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      break;
    }
    const std::string& received = connection->received;
    const size_t newline = received.find('\n');
    if (newline != std::string::npos && newline + 1 == received.size() &&
        received.size() <= kMaxRequestBytes) {
      handOver_(Request{connection->fd, received.substr(0, newline)});
      connection->fd = -1;
    } else if (ended || newline != std::string::npos) {
      close(connection->fd);
      connection->fd = -1;
    }
  }

  static constexpr int64_t kAcceptRestMs = 50;

  int listenFd_;
  int stopFd_;
  int spareFd_;  // given up when accept finds no descriptor, so that an asker can be hung up on
  int64_t acceptRestUntil_ = 0;
  std::function<void(Request)> handOver_;
  std::thread thread_;
};

std::string EncodeFindRequest(const std::u16string& className, const std::u16string& title) {
  return "find " + EncodeText(className) + " " + EncodeText(title) + "\n";
}

bool DecodeFindRequest(const std::string& line, std::u16string* className, std::u16string* title) {
  if (line.compare(0, 5, "find ") != 0) {
    return false;
  }
  std::string rest = line.substr(5);
  size_t space = rest.find(' ');
  if (space == std::string::npos || rest.find(' ', space + 1) != std::string::npos) {
    return false;
  }
  return DecodeText(rest.substr(0, space), className) && DecodeText(rest.substr(space + 1), title);
}

bool IsPrivateDirectory(const std::string& directory, std::string* error) {
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) {
    *error = directory + ": " + Errno();
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = directory + ": not a directory";
    return false;
  }
  if (info.st_uid != geteuid()) {
    *error = directory + ": owned by another user";
    return false;
  }
  if ((info.st_mode & 0777) != 0700) {
    *error = directory + ": not private (mode must be 0700)";
    return false;
  }
  return true;
}

bool ResolveRuntimeDirectory(std::string* directory, std::string* error,
                             const std::string& fallbackBase) {
  std::string why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime, &why)) {
    *directory = runtime;
    return true;
  }
  std::string fallback =
      fallbackBase + "/razezade-" + std::to_string(static_cast<unsigned long>(geteuid()));
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the runtime directory " + fallback + ": " + Errno();
    return false;
  }
  if (!IsPrivateDirectory(fallback, &why)) {
    *error = "cannot use the runtime directory " + why;
    return false;
  }
  *directory = fallback;
  return true;
}

SingleInstance::SingleInstance(std::string directory) : directory_(std::move(directory)) {}

SingleInstance::~SingleInstance() {
  for (auto& [name, held] : held_) {
    ReleaseHeld(&held);
  }
  held_.clear();
  for (Request& request : ready_) {
    close(request.fd);
  }
  ready_.clear();
}

std::string SingleInstance::LockPath(const std::u16string& name) const {
  return directory_ + "/" + kFilePrefix + FileSafe(name) + ".lock";
}

std::string SingleInstance::SocketPath(const std::u16string& name) const {
  return directory_ + "/" + kFilePrefix + FileSafe(name) + ".sock";
}

bool SingleInstance::Holds(const std::u16string& name) const { return held_.count(name) != 0; }

MutexOutcome SingleInstance::Acquire(const std::u16string& name, std::string* error) {
  if (Holds(name)) {
    return MutexOutcome::AlreadyExists;
  }
  Held held;
  held.lockPath = LockPath(name);
  held.socketPath = SocketPath(name);
  // A lock file that a leaving copy unlinks under us is no lock: take the one at the path.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = open(held.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *error = "cannot open the lock file " + held.lockPath + ": " + Errno();
      return MutexOutcome::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int cause = errno;
      close(fd);
      if (cause == EWOULDBLOCK) {
        return MutexOutcome::AlreadyExists;
      }
      errno = cause;
      *error = "cannot lock " + held.lockPath + ": " + Errno();
      return MutexOutcome::Failed;
    }
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || stat(held.lockPath.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    held.lockFd = fd;
    std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) == 0) {
      ssize_t ignored = write(fd, pid.data(), pid.size());
      (void)ignored;  // the pid is only for people looking at the file
    }
    // We hold the lock, so any socket at the path was left by a copy that crashed. Without our
    // own socket a later copy would find the mutex taken but never this copy's window, and give
    // up without a word: a holder that cannot listen does not hold.
    sockaddr_un address{};
    if (!FillAddress(held.socketPath, &address)) {
      *error = "the socket path " + held.socketPath + " is too long (at most " +
               std::to_string(sizeof address.sun_path - 1) +
               " bytes); set XDG_RUNTIME_DIR to a shorter directory";
      ReleaseHeld(&held);
      return MutexOutcome::Failed;
    }
    unlink(held.socketPath.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(held.socketPath.c_str(), 0600) != 0 || listen(listener, SOMAXCONN) != 0) {
      *error = "cannot listen on " + held.socketPath + ": " + Errno();
      if (listener >= 0) {
        close(listener);
        unlink(held.socketPath.c_str());
      }
      ReleaseHeld(&held);
      return MutexOutcome::Failed;
    }
    held.listenFd = listener;
    held.listener = std::make_shared<Listener>(listener, [this](Request request) { HandOver(std::move(request)); });
    if (!held.listener->Running()) {
      *error = "cannot wait on " + held.socketPath + ": " + Errno();
      ReleaseHeld(&held);
      return MutexOutcome::Failed;
    }
    held_[name] = held;
    return MutexOutcome::Created;
  }
  *error = "the lock file " + held.lockPath + " keeps being replaced";
  return MutexOutcome::Failed;
}

void SingleInstance::ReleaseHeld(Held* held) {
  held->listener.reset();  // its thread has stopped before the socket goes
  if (held->listenFd >= 0) {
    close(held->listenFd);
    held->listenFd = -1;
    unlink(held->socketPath.c_str());
  }
  if (held->lockFd >= 0) {
    // Unlinked while still locked, so a copy that opened it meanwhile sees it replaced.
    unlink(held->lockPath.c_str());
    close(held->lockFd);
    held->lockFd = -1;
  }
}

void SingleInstance::Release(const std::u16string& name) {
  auto found = held_.find(name);
  if (found == held_.end()) {
    return;
  }
  ReleaseHeld(&found->second);
  held_.erase(found);
}

void SingleInstance::HandOver(Request request) {
  {
    std::lock_guard<std::mutex> hold(readyLock_);
    ready_.push_back(std::move(request));
    anyReady_ = true;
  }
  if (notice_) {
    notice_();
  }
}

void SingleInstance::Serve(const FindWindowFn& findWindow, const RaiseFn& raise) {
  if (!anyReady_.load(std::memory_order_acquire)) {
    return;
  }
  std::vector<Request> ready;
  {
    std::lock_guard<std::mutex> hold(readyLock_);
    ready.swap(ready_);
    anyReady_ = false;
  }
  for (const Request& request : ready) {
    Answer(request, findWindow, raise);
    close(request.fd);
  }
}

void SingleInstance::Answer(const Request& request, const FindWindowFn& findWindow, const RaiseFn& raise) {
  std::string reply;
  std::u16string className;
  std::u16string title;
  if (request.line == "raise") {
    raise();
    reply = "ok\n";
  } else if (DecodeFindRequest(request.line, &className, &title)) {
    reply = findWindow(className, title) ? "yes\n" : "no\n";
  } else {
    return;  // nothing else is answered
  }
  ssize_t sent = send(request.fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)sent;  // an asker that left gets nothing
}

bool SingleInstance::Ask(const std::string& socketPath, const std::string& request, std::string* reply) {
  sockaddr_un address{};
  if (!FillAddress(socketPath, &address)) {
    return false;
  }
  const int64_t deadline = NowMs() + kReplyTimeoutMs;
  int fd = -1;
  bool ok = false;
  for (;;) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      return false;
    }
    ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A full backlog: the holder's thread takes connections as they come, so room is made soon.
    if (ok || errno != EAGAIN || NowMs() >= deadline) {
      break;
    }
    close(fd);
    poll(nullptr, 0, 2);
  }
  ok = ok && PeerIsUs(fd);
  ok = ok && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  reply->clear();
  while (ok && reply->find('\n') == std::string::npos && reply->size() < 16) {
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      ok = false;
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      ok = false;
      break;
    }
    char buffer[16];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ok = false;
      break;
    }
    reply->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

bool SingleInstance::FindRunningWindow(const std::u16string& className, const std::u16string& title) {
  foundSocket_.clear();
  DIR* listing = opendir(directory_.c_str());
  if (listing == nullptr) {
    return false;
  }
  std::vector<std::string> sockets;
  while (dirent* entry = readdir(listing)) {
    std::string file = entry->d_name;
    if (file.compare(0, std::strlen(kFilePrefix), kFilePrefix) == 0 && file.size() > 5 &&
        file.compare(file.size() - 5, 5, ".sock") == 0) {
      sockets.push_back(directory_ + "/" + file);
    }
  }
  closedir(listing);
  std::string request = EncodeFindRequest(className, title);
  for (const std::string& path : sockets) {
    bool ours = false;
    for (auto& [name, held] : held_) {
      ours = ours || held.socketPath == path;
    }
    std::string reply;
    if (!ours && Ask(path, request, &reply) && reply == "yes\n") {
      foundSocket_ = path;
      return true;
    }
  }
  return false;
}

bool SingleInstance::RaiseFoundWindow() {
  std::string reply;
  return !foundSocket_.empty() && Ask(foundSocket_, "raise\n", &reply) && reply == "ok\n";
}

}  // namespace platform::sdl
