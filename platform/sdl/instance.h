// Single instance across processes, per user. A named mutex is a lock file held (flock) while the
// process runs, in the user's own runtime directory; its holder listens on a Unix domain socket
// beside it, so a later copy can ask whether the holder's window exists and have it raised. Only
// the same user can reach the socket (a 0700 directory, and the peer's uid is checked on both
// sides), and the holder answers nothing but two fixed requests, each the only line that the
// asker sends on its connection:
//   "find CLASS TITLE\n" -> "yes\n" or "no\n"   (each text as UTF-16 code units in hex, "-" = any)
//   "raise\n"            -> "ok\n"
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform::sdl {

// $XDG_RUNTIME_DIR when it is ours (owned by us, mode 0700), else /tmp/razezade-<uid>, created
// 0700 and checked the same way. False with a message naming the directory when neither will do.
bool ResolveRuntimeDirectory(std::string* directory, std::string* error);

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

  // The holder's side: answers waiting requests, never blocking. Call it often (every pump).
  void Serve(const FindWindowFn& findWindow, const RaiseFn& raise);

  // The other copy's side: asks every holder in the directory; remembers the one that said yes.
  bool FindRunningWindow(const std::u16string& className, const std::u16string& title);
  bool RaiseFoundWindow();

  // File names used for a mutex name, for tests.
  std::string LockPath(const std::u16string& name) const;
  std::string SocketPath(const std::u16string& name) const;

  static constexpr int kReplyTimeoutMs = 1000;

 private:
  struct Held {
    int lockFd = -1;
    int listenFd = -1;
    std::string lockPath;
    std::string socketPath;
  };
  struct Pending {
    int fd = -1;
    int64_t deadline = 0;
    std::string received;
  };

  void Answer(Pending* pending, const FindWindowFn& findWindow, const RaiseFn& raise);
  bool Ask(const std::string& socketPath, const std::string& request, std::string* reply);
  void ReleaseHeld(Held* held);

  std::string directory_;
  std::map<std::u16string, Held> held_;
  std::vector<Pending> pending_;
  std::string foundSocket_;
};

// The request texts, for tests.
std::string EncodeFindRequest(const std::u16string& className, const std::u16string& title);
bool DecodeFindRequest(const std::string& line, std::u16string* className, std::u16string* title);

}  // namespace platform::sdl
