// Single instance across processes, per user. A named mutex is a lock file held (flock) while the
// process runs, in the user's own runtime directory; its holder listens on a Unix domain socket
// beside it, so a later copy can ask whether the holder's window exists and have it raised. A
// thread of the holder's waits on the socket (blocked in poll, never polling), takes every
// connection as it comes, and drops an asker that has not sent its line within a second, the
// oldest silent one first when too many are open, so that a crowd of idle connections never stands
// between a real second start and its answer. Only
// the same user can reach the socket (a 0700 directory, and the peer's uid is checked on both
// sides), and the holder answers nothing but two fixed requests, each the only line that the
// asker sends on its connection:
//   "find CLASS TITLE\n" -> "yes\n" or "no\n"   (each text as UTF-16 code units in hex, "-" = any)
//   "raise\n"            -> "ok\n"
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform::sdl {

// $XDG_RUNTIME_DIR when it is ours (owned by us, mode 0700), else /tmp/razezade-<uid> (under
// `fallbackBase`), created 0700 and checked the same way. False with a message naming the
// directory when neither will do (another user made it first, say).
bool ResolveRuntimeDirectory(std::string* directory, std::string* error,
                             const std::string& fallbackBase = "/tmp");

// Checks that a directory is a real directory (no symlink), owned by this user, mode 0700.
bool IsPrivateDirectory(const std::string& directory, std::string* error);

class SingleInstance {
 public:
  using FindWindowFn = std::function<bool(const std::u16string& className, const std::u16string& title)>;
  using RaiseFn = std::function<void()>;

  explicit SingleInstance(std::string directory);
  ~SingleInstance();  // a clean exit leaves no lock or socket file behind
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  MutexOutcome Acquire(const std::u16string& name, std::string* error);
  void Release(const std::u16string& name);
  bool Holds(const std::u16string& name) const;

  // The holder's side. `notice` is called on the socket's thread whenever a request is ready, so
  // that a resting game thread can wake for it; set it before the first Acquire.
  void SetRequestNotice(std::function<void()> notice) { notice_ = std::move(notice); }
  // Answers the requests that are ready, on the calling thread (the answers look at the game's
  // windows), never blocking. Without any ready it costs one atomic read: call it every pump.
  void Serve(const FindWindowFn& findWindow, const RaiseFn& raise);

  // The other copy's side: asks every holder in the directory; remembers the one that said yes.
  bool FindRunningWindow(const std::u16string& className, const std::u16string& title);
  bool RaiseFoundWindow();

  // File names used for a mutex name, for tests.
  std::string LockPath(const std::u16string& name) const;
  std::string SocketPath(const std::u16string& name) const;

  // An asker's whole exchange, its connection included, and each connection's time to send its line.
  static constexpr int kReplyTimeoutMs = 1000;
  // Connections held open at once; past that the oldest silent one goes.
  static constexpr size_t kMostConnections = 64;

 private:
  class Listener;
  struct Held {
    int lockFd = -1;
    int listenFd = -1;
    std::string lockPath;
    std::string socketPath;
    std::shared_ptr<Listener> listener;
  };
  struct Request {
    int fd = -1;
    std::string line;  // without its newline
  };

  void HandOver(Request request);  // on a listener's thread
  void Answer(const Request& request, const FindWindowFn& findWindow, const RaiseFn& raise);
  bool Ask(const std::string& socketPath, const std::string& request, std::string* reply);
  void ReleaseHeld(Held* held);

  std::string directory_;
  std::map<std::u16string, Held> held_;
  std::string foundSocket_;
  std::function<void()> notice_;
  std::mutex readyLock_;
  std::vector<Request> ready_;
  std::atomic<bool> anyReady_{false};
};

// The request texts, for tests.
std::string EncodeFindRequest(const std::u16string& className, const std::u16string& title);
bool DecodeFindRequest(const std::string& line, std::u16string* className, std::u16string* title);

}  // namespace platform::sdl
