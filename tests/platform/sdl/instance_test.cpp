#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/instance.h"
#include "platform/sdl/sdl_device.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::MutexOutcome;
using platform::sdl::SingleInstance;

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

int ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Serves requests on the main thread while `client` runs on another, as the running copy's pump
// would while a second copy asks.
template <typename Client>
void ServeWhile(SingleInstance* holder, const SingleInstance::FindWindowFn& find,
                const SingleInstance::RaiseFn& raise, Client client, useconds_t everyUs = 1000) {
  std::atomic<bool> done{false};
  std::thread asker([&] {
    client();
    done = true;
  });
  while (!done) {
    holder->Serve(find, raise);
    usleep(everyUs);
  }
  asker.join();
}

// Connects to a socket, sends bytes and reads what comes back until the holder closes.
std::string RawExchange(SingleInstance* holder, const std::string& socketPath, const std::string& bytes,
                        const SingleInstance::RaiseFn& raise = [] {}) {
  std::string reply;
  ServeWhile(holder, [](auto&, auto&) { return true; }, raise, [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      reply = "<no connection>";
      close(fd);
      return;
    }
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
    char buffer[64];
    pollfd wait{fd, POLLIN, 0};
    while (poll(&wait, 1, 3000) > 0) {
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
  });
  return reply;
}

TEST(SingleInstance, OneHolderPerNameAndNothingLeftAfterIt) {
  TempDir dir;
  auto first = std::make_unique<SingleInstance>(dir.Path());
  std::string error;
  ASSERT_EQ(first->Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  std::string lock = first->LockPath(u"RazezAde");
  std::string socketPath = first->SocketPath(u"RazezAde");
  EXPECT_EQ(ModeOf(lock), 0600);
  EXPECT_EQ(ModeOf(socketPath), 0600);
  {
    SingleInstance second(dir.Path());
    EXPECT_EQ(second.Acquire(u"RazezAde", &error), MutexOutcome::AlreadyExists);
    EXPECT_EQ(second.Acquire(u"Other name", &error), MutexOutcome::Created) << "names are separate";
  }
  EXPECT_TRUE(Exists(lock)) << "a copy that found the mutex taken removes nothing";
  first.reset();
  EXPECT_FALSE(Exists(lock));
  EXPECT_FALSE(Exists(socketPath));
  SingleInstance later(dir.Path());
  EXPECT_EQ(later.Acquire(u"RazezAde", &error), MutexOutcome::Created) << "after the first has ended";
}

TEST(SingleInstance, StaleFilesFromACrashDoNotBlock) {
  TempDir dir;
  SingleInstance probe(dir.Path());
  std::string lock = probe.LockPath(u"RazezAde");
  std::string socketPath = probe.SocketPath(u"RazezAde");
  // What a killed copy leaves: its lock file (the lock itself went with the process) and its
  // socket file with nobody listening.
  close(open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  SingleInstance asker(dir.Path());
  EXPECT_FALSE(asker.FindRunningWindow(u"RazezAde", u"T")) << "nobody answers on a stale socket";
  std::string error;
  ASSERT_EQ(probe.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  std::string reply = RawExchange(&probe, socketPath, "raise\n");
  EXPECT_EQ(reply, "ok\n") << "the new holder listens on a fresh socket";
}

TEST(SingleInstance, SecondCopyFindsAndRaisesTheHoldersWindow) {
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  std::u16string askedClass;
  std::u16string askedTitle;
  auto find = [&](const std::u16string& className, const std::u16string& title) {
    askedClass = className;
    askedTitle = title;
    return className == u"RazezAde" && (title == u"Razez \u00c4de" || title.empty());
  };
  int raised = 0;
  auto raise = [&] { ++raised; };
  SingleInstance second(dir.Path());
  bool found = false;
  bool brought = false;
  ServeWhile(&holder, find, raise, [&] {
    found = second.FindRunningWindow(u"RazezAde", u"Razez \u00c4de");
    brought = second.RaiseFoundWindow();
  });
  EXPECT_TRUE(found);
  EXPECT_TRUE(brought);
  EXPECT_EQ(askedClass, u"RazezAde");
  EXPECT_EQ(askedTitle, u"Razez \u00c4de");
  EXPECT_EQ(raised, 1);

  bool wrongTitle = true;
  bool anyTitle = false;
  ServeWhile(&holder, find, raise, [&] {
    wrongTitle = second.FindRunningWindow(u"RazezAde", u"Other");
    anyTitle = second.FindRunningWindow(u"RazezAde", u"");
  });
  EXPECT_FALSE(wrongTitle);
  EXPECT_TRUE(anyTitle);
  EXPECT_EQ(askedTitle, u"") << "an empty title asks for any";
  EXPECT_FALSE(holder.FindRunningWindow(u"RazezAde", u"Razez \u00c4de")) << "never asks itself";
}

TEST(SingleInstance, AnswersNothingButItsTwoRequests) {
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  std::string socketPath = holder.SocketPath(u"RazezAde");
  int raised = 0;
  const char* refused[] = {"hello\n", "raise now\n", "find 0041\n", "find zz zz\n",
                           "find 004 0041\n", "find 0041 0041 0041\n", "FIND 0041 0041\n",
                           // a request with anything after it is no request
                           "raise\nrm -rf /\n", "raise\nraise\n", "raise\n\n", "find 0041 -\nx"};
  for (const char* request : refused) {
    EXPECT_EQ(RawExchange(&holder, socketPath, request, [&] { ++raised; }), "") << request;
  }
  EXPECT_EQ(raised, 0) << "a refused request raised the window";
  EXPECT_EQ(RawExchange(&holder, socketPath, std::string(5000, 'f')), "") << "an endless line";
  EXPECT_EQ(RawExchange(&holder, socketPath, platform::sdl::EncodeFindRequest(u"A", u"-")), "yes\n");
  // Texts of up to 256 units are asked for; a longer one is no request.
  const struct {
    size_t classUnits;
    size_t titleUnits;
    const char* reply;
  } lengths[] = {{1, 256, "yes\n"}, {256, 256, "yes\n"}, {1, 257, ""}, {257, 1, ""}};
  for (const auto& length : lengths) {
    const std::string request = platform::sdl::EncodeFindRequest(
        std::u16string(length.classUnits, u'C'), std::u16string(length.titleUnits, u'\u00c4'));
    EXPECT_EQ(RawExchange(&holder, socketPath, request), length.reply)
        << length.classUnits << " and " << length.titleUnits << " units";
  }
  std::u16string className;
  std::u16string title;
  ASSERT_TRUE(platform::sdl::DecodeFindRequest("find 0041 -", &className, &title));
  EXPECT_EQ(className, u"A");
  EXPECT_EQ(title, u"");
}

// An asker that sends nothing, or part of a line, is hung up on once its second is over: not
// before, and not never.
TEST(SingleInstance, AnIdleAskerIsCutOffAfterItsSecond) {
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  const std::string socketPath = holder.SocketPath(u"RazezAde");
  struct Asker {
    const char* what;
    const char* sent;
    int fd = -1;
    int64_t hungUpAfterMs = -1;
    std::string reply;
  };
  Asker askers[] = {{"silent", "", -1, -1, {}}, {"half a line", "rai", -1, -1, {}}};
  ServeWhile(&holder, [](auto&, auto&) { return true; }, [] {}, [&] {
    const auto start = std::chrono::steady_clock::now();
    for (Asker& asker : askers) {
      asker.fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
      if (connect(asker.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
      ssize_t sent = send(asker.fd, asker.sent, std::strlen(asker.sent), MSG_NOSIGNAL);
      (void)sent;
    }
    for (Asker& asker : askers) {
      pollfd wait{asker.fd, POLLIN, 0};
      char buffer[16];
      // Three times the holder's second: an asker never cut off is one kept for good.
      while (poll(&wait, 1, 3 * SingleInstance::kReplyTimeoutMs) > 0) {
        const ssize_t got = recv(asker.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          asker.hungUpAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
          break;
        }
        asker.reply.append(buffer, static_cast<size_t>(got));
      }
      close(asker.fd);
    }
  });
  for (const Asker& asker : askers) {
    SCOPED_TRACE(asker.what);
    EXPECT_EQ(asker.reply, "");
    EXPECT_GE(asker.hungUpAfterMs, 0) << "the idle asker was never cut off";
    EXPECT_GE(asker.hungUpAfterMs, SingleInstance::kReplyTimeoutMs - 100) << "cut off before its second";
  }
}

// A line past the longest request is hung up on as soon as it is too long: the holder stops reading
// it there, so an asker that goes on writing finds the connection closed long before its second,
// having put in no more than the socket's buffers hold.
TEST(SingleInstance, ARequestOverTheLimitIsDroppedAtOnce) {
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  const std::string socketPath = holder.SocketPath(u"RazezAde");
  const size_t kWanted = size_t{8} << 20;  // far more than the buffers between the two hold
  size_t accepted = 0;
  int failure = 0;
  ServeWhile(&holder, [](auto&, auto&) { return true; }, [] {}, [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      failure = errno;
      close(fd);
      return;
    }
    const std::string chunk(64 * 1024, 'f');
    while (accepted < kWanted) {
      const ssize_t sent = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (sent <= 0) {
        failure = errno;
        break;
      }
      accepted += static_cast<size_t>(sent);
    }
    close(fd);
  });
  EXPECT_TRUE(failure == EPIPE || failure == ECONNRESET) << std::strerror(failure);
  EXPECT_LT(accepted, kWanted / 4) << "the holder went on reading the line";
}

TEST(SingleInstance, AnotherUsersProcessIsNeverAnswered) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as another user";
  }
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  // Opened up on purpose, so that only the peer check stands in the other user's way.
  chmod(dir.Path().c_str(), 0755);
  std::string socketPath = holder.SocketPath(u"RazezAde");
  chmod(socketPath.c_str(), 0666);
  int raised = 0;
  int status = -1;
  ServeWhile(&holder, [](auto&, auto&) { return true; }, [&] { ++raised; }, [&] {
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      SingleInstance other(dir.Path());
      if (other.FindRunningWindow(u"RazezAde", u"T")) _exit(1);  // our side checks the peer too
      // Straight at the socket: the holder must hang up without doing anything.
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
      // The holder may hang up before the request is even sent: that is the answer we want too.
      if (send(fd, "raise\n", 6, MSG_NOSIGNAL) != 6) {
        _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
      }
      char reply[8];
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 3000) <= 0) _exit(6);
      _exit(recv(fd, reply, sizeof reply, 0) > 0 ? 2 : 0);
    }
    waitpid(child, &status, 0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's copy saw ours";
  EXPECT_EQ(raised, 0);
}

// About three thousand idle connections of the same user, opened as fast as the holder takes them,
// must not keep a second start from being answered while the holder serves at the game's pace (a
// present every 31 ms).
TEST(SingleInstance, ASecondStartIsAnsweredThroughAFloodOfIdleConnections) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 3400);
  setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const size_t flood = std::min<size_t>(3000, files.rlim_cur - 200);
  TempDir dir;
  SingleInstance holder(dir.Path());
  std::string error;
  ASSERT_EQ(holder.Acquire(u"RazezAde", &error), MutexOutcome::Created) << error;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, holder.SocketPath(u"RazezAde").c_str(), sizeof address.sun_path - 1);
  std::vector<int> idle;
  int raised = 0;
  bool found = false;
  bool raisedOk = false;
  double secondStartSeconds = 0;
  ServeWhile(&holder, [](auto&, auto&) { return true; }, [&] { ++raised; }, [&] {
    const auto floodEnds = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (idle.size() < flood && std::chrono::steady_clock::now() < floodEnds) {
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        idle.push_back(fd);
      } else {
        close(fd);
        usleep(200);  // the backlog is full: a moment for the holder to take some
      }
    }
    const auto asked = std::chrono::steady_clock::now();
    SingleInstance second(dir.Path());
    found = second.FindRunningWindow(u"RazezAde", u"T");
    raisedOk = found && second.RaiseFoundWindow();
    secondStartSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  }, 31000);
  EXPECT_EQ(idle.size(), flood) << "the flood could not be opened in ten seconds";
  EXPECT_TRUE(found) << "the second start did not find the holder behind the flood";
  EXPECT_TRUE(raisedOk) << "the raise was not answered";
  EXPECT_EQ(raised, 1);
  // Each of the two requests has its own second; together they stay within the asker's bounds.
  EXPECT_LT(secondStartSeconds, 2.0 * SingleInstance::kReplyTimeoutMs / 1000);
  for (int fd : idle) close(fd);
}

// The holder out of descriptors, with hundreds of connections waiting in its queue: it still
// takes the second start's request (an idle connection gives up its descriptor, or the spare one
// kept for the purpose lets it hang up on one), and answers it.
TEST(SingleInstance, ASecondStartIsAnsweredWhenTheHolderHasNoDescriptorsLeft) {
  TempDir dir;
  int release[2];
  int ready[2];
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(release[1]);
    close(ready[0]);
    SingleInstance holder(dir.Path());
    std::string error;
    if (holder.Acquire(u"RazezAde", &error) != MutexOutcome::Created) _exit(2);
    // Room for a handful of descriptors more, far fewer than the connections to come: a new
    // descriptor takes the lowest free number, so the limit goes just past the eighth free one.
    int limit = 0;
    for (int free = 0; free < 8; ++limit) {
      if (fcntl(limit, F_GETFD) < 0) ++free;
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(3);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    int raised = 0;
    pollfd done{release[0], POLLIN, 0};
    while (poll(&done, 1, 1) == 0) {
      holder.Serve([](auto&, auto&) { return true; }, [&] { ++raised; });
    }
    _exit(raised == 1 ? 0 : 5);
  }
  close(release[0]);
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  SingleInstance probe(dir.Path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, probe.SocketPath(u"RazezAde").c_str(), sizeof address.sun_path - 1);
  std::vector<int> waiting;
  for (int i = 0; i < 400; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      waiting.push_back(fd);
    } else {
      close(fd);
    }
  }
  EXPECT_GT(waiting.size(), 200u);
  SingleInstance second(dir.Path());
  const bool found = second.FindRunningWindow(u"RazezAde", u"T");
  EXPECT_TRUE(found) << "the request was never taken";
  EXPECT_TRUE(found && second.RaiseFoundWindow()) << "the raise was not answered";
  for (int fd : waiting) close(fd);
  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "holder status " << status;
}

TEST(SingleInstance, RuntimeDirectoryMustBePrivate) {
  TempDir dir;
  std::string error;
  std::string privateDir = dir.Path() + "/private";
  std::string openDir = dir.Path() + "/open";
  std::string link = dir.Path() + "/link";
  std::string file = dir.Path() + "/file";
  mkdir(privateDir.c_str(), 0700);
  mkdir(openDir.c_str(), 0700);
  chmod(openDir.c_str(), 0755);
  ASSERT_EQ(symlink(privateDir.c_str(), link.c_str()), 0);
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_TRUE(platform::sdl::IsPrivateDirectory(privateDir, &error)) << error;
  EXPECT_FALSE(platform::sdl::IsPrivateDirectory(openDir, &error));
  EXPECT_FALSE(platform::sdl::IsPrivateDirectory(link, &error));
  EXPECT_FALSE(platform::sdl::IsPrivateDirectory(file, &error));
  EXPECT_FALSE(platform::sdl::IsPrivateDirectory(dir.Path() + "/missing", &error));

  std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  std::string chosen;
  setenv("XDG_RUNTIME_DIR", privateDir.c_str(), 1);
  ASSERT_TRUE(platform::sdl::ResolveRuntimeDirectory(&chosen, &error)) << error;
  EXPECT_EQ(chosen, privateDir);
  setenv("XDG_RUNTIME_DIR", openDir.c_str(), 1);
  ASSERT_TRUE(platform::sdl::ResolveRuntimeDirectory(&chosen, &error)) << error;
  EXPECT_EQ(chosen, "/tmp/razezade-" + std::to_string(geteuid())) << "an open directory is not used";
  EXPECT_TRUE(platform::sdl::IsPrivateDirectory(chosen, &error)) << error;
  saved.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// No usable $XDG_RUNTIME_DIR, and the fallback folder made first by someone else (another user,
// where the test runs as root; elsewhere one of ours left open to others, refused the same way):
// the game starts anyway, without the check for another copy, and says so.
TEST(SingleInstance, AForeignRuntimeFolderStopsNoOneFromPlaying) {
  TempDir dir;
  const std::string base = dir.File("tmp");
  const std::string foreign = base + "/razezade-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
  }
  std::string chosen;
  std::string error;
  const char* saved = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved != nullptr ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(platform::sdl::ResolveRuntimeDirectory(&chosen, &error, base));
  EXPECT_NE(error.find(foreign), std::string::npos) << error;
  platform::sdl::DesktopOptions options;
  options.root = dir.Path();
  options.settingsPath = dir.File("settings.txt");
  {
    platform::sdl::SdlDevice device(options);
    device.SetRuntimeFallbackBase(base);
    testing::internal::CaptureStderr();
    EXPECT_EQ(device.CreateNamedMutex(u"RazezAde"), MutexOutcome::Created);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(device.Failed()) << device.Failure();
    EXPECT_NE(said.find("cannot check for another running copy: " + error), std::string::npos)
        << said;
    EXPECT_NE(said.find("the game runs without that check"), std::string::npos) << said;
    EXPECT_FALSE(device.FindForeignWindow(u"RazezAde", u"T"));
  }
  // Nothing was made in or beside the folder another user holds.
  EXPECT_EQ(rmdir(foreign.c_str()), 0);
  savedRuntime.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

}  // namespace
