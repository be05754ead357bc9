#include "platform/sdl/box_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::sdl {

namespace {

// What the game and a box's process both see: the signal that came, shared across the fork.
struct Shared {
  int signal;
};

Shared* shared = nullptr;
int pidPipe[2] = {-1, -1};  // the box's process writes its pid here
volatile sig_atomic_t boxing = 0;
bool interrupted = false;
struct sigaction oldTerm {};
struct sigaction oldInt {};

// In the box's process, right after SDL forks it: it dies with the game, takes the signals as any
// program does, and says who it is. A signal that came before it could say so ends it at once;
// one that comes after finds its pid. Both sides write first and then look, so one of them sees
// the other.
void InBoxProcess() {
  if (boxing == 0) {
    return;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  const pid_t self = getpid();
  ssize_t put = write(pidPipe[1], &self, sizeof self);
  (void)put;
  if (__atomic_load_n(&shared->signal, __ATOMIC_SEQ_CST) != 0 || getppid() == 1) {
    _exit(0);
  }
}

void OnSignal(int signalNumber) {
  const int saved = errno;
  __atomic_store_n(&shared->signal, signalNumber, __ATOMIC_SEQ_CST);
  pid_t box = 0;
  while (read(pidPipe[0], &box, sizeof box) == static_cast<ssize_t>(sizeof box)) {
    kill(box, SIGKILL);
  }
  errno = saved;
}

bool Ready() {
  static const bool ready = [] {
    void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
    if (page == MAP_FAILED || pipe2(pidPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      return false;
    }
    shared = static_cast<Shared*>(page);
    return pthread_atfork(nullptr, nullptr, InBoxProcess) == 0;
  }();
  return ready;
}

}  // namespace

bool BoxSignals::Interrupted() { return interrupted; }

BoxSignals::BoxSignals() {
  if (!Ready()) {
    return;
  }
  pid_t stale = 0;
  while (read(pidPipe[0], &stale, sizeof stale) == static_cast<ssize_t>(sizeof stale)) {
  }
  __atomic_store_n(&shared->signal, 0, __ATOMIC_SEQ_CST);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGINT);
  action.sa_flags = 0;  // no restart: the wait for the box is tried again by SDL itself
  sigaction(SIGTERM, &action, &oldTerm);
  sigaction(SIGINT, &action, &oldInt);
  boxing = 1;
}

BoxSignals::~BoxSignals() {
  if (shared == nullptr || boxing == 0) {
    return;
  }
  boxing = 0;
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  const int signalNumber = __atomic_exchange_n(&shared->signal, 0, __ATOMIC_SEQ_CST);
  if (signalNumber != 0) {
    interrupted = true;
    raise(signalNumber);  // SDL's handler: a quit, as at any other moment
  }
}

}  // namespace platform::sdl
