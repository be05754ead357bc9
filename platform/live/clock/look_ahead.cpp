#include "platform/live/clock/look_ahead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/device.h"

namespace platform::live {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
// Input comes in bursts: a run ahead waits for this many rests without any (a quarter second).
constexpr int kQuietRests = 8;
// After a run that failed, or one still running this long, frames go one by one for a while.
constexpr int kHoldOffRests = 64;
constexpr unsigned kChildSeconds = 2;

// The report: what ended the run, its last frame, the count of changes, the changes.
struct ReportHead {
  int32_t end;
  int32_t lastFrame;
  int32_t changes;
};

// The game's device in the copy that runs ahead. Nothing here reaches past the process.
class LookAheadDevice : public Device {
 public:
  LookAheadDevice(FrameClock* parentClock, DisplayCopy* display, int fd)
      : parentClock_(parentClock), display_(display), fd_(fd), shown_(display->Memory()) {
    changes_.reserve(kMostChanges);
  }

  [[noreturn]] void Report(Foresight::End end, int32_t lastFrame) {
    int32_t message[3 + kMostChanges];
    message[0] = static_cast<int32_t>(end);
    message[1] = lastFrame;
    message[2] = static_cast<int32_t>(changes_.size());
    std::copy(changes_.begin(), changes_.end(), message + 3);
    const size_t bytes = (3 + changes_.size()) * sizeof(int32_t);
    const char* left = reinterpret_cast<const char*>(message);
    for (size_t rest = bytes; rest > 0;) {
      const ssize_t written = write(fd_, left, rest);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        _exit(1);
      }
      left += written;
      rest -= static_cast<size_t>(written);
    }
    _exit(0);
  }
  [[noreturn]] void Outside() { Report(Foresight::End::Outside, presents_ + 1); }

  DWORD TickCount() override { return Clock().Read(); }
  void SleepFor(DWORD) override { Outside(); }
  std::string FileSystemRoot() override { Outside(); }
  std::u16string ModulePath() override { Outside(); }
  bool PlaceFile(std::vector<std::string>*) override { Outside(); }
  bool Withholds(const std::vector<std::string>&) override { Outside(); }
  bool BeforeFileCall(const char*) override { Outside(); }
  void FileCallFailed(const char*, const std::string&, int) override { Outside(); }
  bool OpenDisplay(HWND) override { Outside(); }
  DisplayMemory Display() override { return display_->Describe(); }
  void* BeginDraw() override { return display_->Begin(); }
  void EndDraw() override {
    // The display memory itself is compared: a copy that changed none of it changed nothing.
    if (!display_->EndUngathered()) {
      return;
    }
    ++presents_;
    if (display_->Memory() != shown_) {
      changes_.push_back(presents_);
      shown_ = display_->Memory();
    }
    Clock().CopyEnded();
    if (presents_ >= kHorizonFrames || changes_.size() >= static_cast<size_t>(kMostChanges)) {
      Report(Foresight::End::Horizon, presents_);
    }
  }
  void CloseDisplay() override { Outside(); }
  void PumpEvents() override {}  // no input comes while the copy runs
  void WaitForEvents() override { Outside(); }
  void PlayWave(const uint8_t*) override { Outside(); }
  void StopSound() override { Outside(); }
  void ApplySetting(const std::u16string&, const std::u16string&, const std::u16string&) override {
    Outside();
  }
  MutexOutcome CreateNamedMutex(const std::u16string&) override { Outside(); }
  void ReleaseNamedMutex(const std::u16string&) override { Outside(); }
  bool FindForeignWindow(const std::u16string&, const std::u16string&) override { Outside(); }
  bool BringForeignWindowForward() override { Outside(); }
  void WindowCreated(HWND, const std::u16string&, HICON) override { Outside(); }
  void WindowShown(HWND, int) override { Outside(); }
  void WindowDestroyed(HWND) override { Outside(); }

 private:
  // The parent's clock as the fork left it, on a host clock whose rests take no time. Taken at
  // the first reading: the fork came inside a reading, which has finished by then.
  FrameClock& Clock() {
    if (!clock_) {
      now_ = parentClock_->FrameMoment();
      clock_.emplace(parentClock_->Rehosted(
          [this] { return now_; }, [this](int64_t until) { now_ = std::max(now_, until); }));
    }
    return *clock_;
  }

  FrameClock* parentClock_;
  DisplayCopy* display_;
  int fd_;
  std::optional<FrameClock> clock_;
  int64_t now_ = 0;
  int32_t presents_ = 0;
  std::vector<uint8_t> shown_;
  std::vector<int32_t> changes_;
};

LookAheadDevice* child = nullptr;

void EndAtExit() {
  if (child != nullptr) {
    child->Outside();
  }
}

}  // namespace

RestPlan::~RestPlan() { Cancel(); }

void RestPlan::Cancel() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool RestPlan::TakeReport() {
  int32_t message[3 + kMostChanges];
  // The copy writes its report and ends: read to the end of the pipe.
  ssize_t got = 0;
  char* into = reinterpret_cast<char*>(message);
  for (;;) {
    const ssize_t now = read(fd_, into + got, sizeof message - static_cast<size_t>(got));
    if (now < 0 && errno == EINTR) {
      continue;
    }
    if (now <= 0) {
      break;
    }
    got += now;
    if (static_cast<size_t>(got) == sizeof message) {
      break;
    }
  }
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  close(fd_);
  fd_ = -1;
  const bool whole = got >= static_cast<ssize_t>(3 * sizeof(int32_t)) && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0 && message[2] >= 0 && message[2] <= kMostChanges &&
                     got == static_cast<ssize_t>((3 + message[2]) * sizeof(int32_t)) &&
                     (message[0] == static_cast<int32_t>(Foresight::End::Horizon) ||
                      message[0] == static_cast<int32_t>(Foresight::End::Outside));
  if (!whole) {
    ++failed_;
    holdOff_ = kHoldOffRests;
    return false;
  }
  foresight_.end = static_cast<Foresight::End>(message[0]);
  foresight_.lastFrame = message[1];
  foresight_.changes.assign(message + 3, message + 3 + message[2]);
  foresightFirstCopy_ = childFirstCopy_;
  haveForesight_ = true;
  return true;
}

RestPlan::At RestPlan::Begin(int64_t until, const std::function<bool()>& nothingWaits,
                             int64_t* end) {
  *end = until;
  const int next = display_->Copies() + 1;  // the copy that the coming frame's present makes
  ++quietRests_;
  if (holdOff_ > 0) {
    --holdOff_;
  }
  if (child_ > 0) {
    pollfd ready{fd_, POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, waitForReports_ ? -1 : 0);
    } while (polled < 0 && errno == EINTR);
    if (polled > 0) {
      TakeReport();
    } else if (next - childFirstCopy_ > kHoldOffRests) {
      Cancel();  // far slower than it should be (a busy machine): frames go one by one a while
      ++abandoned_;
      holdOff_ = kHoldOffRests;
    }
  }
  if (haveForesight_) {
    const int frame = next - foresightFirstCopy_ + 1;
    if (frame > foresight_.lastFrame) {
      haveForesight_ = false;
    } else {
      // The next frame that changes something runs at its moment; so does the first one past a
      // horizon, which nobody has seen.
      int target = foresight_.end == Foresight::End::Horizon ? foresight_.lastFrame + 1
                                                             : foresight_.lastFrame;
      for (int32_t change : foresight_.changes) {
        if (change >= frame) {
          target = std::min(target, static_cast<int>(change));
          break;
        }
      }
      if (target > frame) {
        *end = until + (target - frame) * int64_t{kGridMilliseconds} * kNanosPerMilli;
        clock_->ExcuseUntil(*end);
        restedPast_ += static_cast<uint64_t>(target - frame);
      }
      return At::Rest;
    }
  }
  if (!enabled_ || child_ > 0 || holdOff_ > 0 || quietRests_ < kQuietRests || !nothingWaits()) {
    return At::Rest;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    holdOff_ = kHoldOffRests;
    return At::Rest;
  }
  const int64_t forkStart = clock_->HostNow();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Nothing of the parent's reaches past this process from here on: the game's device is the
    // look-ahead one, which ends the copy at the first call that would.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    alarm(kChildSeconds);
    child = new LookAheadDevice(clock_, display_, fds[1]);
    std::atexit(EndAtExit);
    InstallDevice(child);
    return At::Child;
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    holdOff_ = kHoldOffRests;
    return At::Rest;
  }
  forkNanos_ += static_cast<uint64_t>(clock_->HostNow() - forkStart);
  child_ = pid;
  fd_ = fds[0];
  childFirstCopy_ = next;
  ++runs_;
  return At::Rest;
}

RestPlan::At RestPlan::Rest(int64_t until, const std::function<bool()>& nothingWaits,
                            const std::function<bool(int64_t)>& wait,
                            const std::function<void()>& take,
                            const std::function<int64_t()>& now) {
  // A rest comes only once the frames have caught up with the host's clock: the next frame is
  // presented after any input that waits, which the rest may take for it.
  heldSince_ = 0;
  int64_t end = until;
  // Only the rest before a frame plans; one of other polling waits out its millisecond.
  if (clock_->RestingForFrame() && Begin(until, nothingWaits, &end) == At::Child) {
    return At::Child;
  }
  while (wait(end)) {
    if (end > until) {
      const int64_t woke = now();
      if (woke >= until) {
        WokenForInput(woke);
        break;
      }
      Forget();
      end = until;
    }
    take();
  }
  return At::Rest;
}

void RestPlan::WokenForInput(int64_t now) {
  heldSince_ = now;
  Forget();
}

bool RestPlan::PresentTakesInput(const std::function<bool()>& inputWaits) {
  if (!clock_->Started()) {
    return true;
  }
  const int64_t moment = clock_->PresentMoment();
  if (heldSince_ == 0) {
    // A present takes what came by now; but one of a frame rested past, run on waking, is before
    // what came since the last look: that waits from now on.
    if (!clock_->RestedPast()) {
      return true;
    }
    const int64_t now = clock_->HostNow();
    if (moment >= now || !inputWaits()) {
      return true;
    }
    heldSince_ = now;
  }
  if (moment < heldSince_) {
    return false;
  }
  heldSince_ = 0;
  return true;
}

void RestPlan::Forget() {
  haveForesight_ = false;
  quietRests_ = 0;
  Cancel();
}

bool RestPlan::ForeseenUnchanged(int copy) const {
  if (!haveForesight_) {
    return false;
  }
  const int frame = copy - foresightFirstCopy_ + 1;
  const int lastSeen =
      foresight_.end == Foresight::End::Horizon ? foresight_.lastFrame : foresight_.lastFrame - 1;
  return frame >= 1 && frame <= lastSeen &&
         !std::binary_search(foresight_.changes.begin(), foresight_.changes.end(), frame);
}

bool RestPlan::OutsideCallAhead(int* frame, int64_t* moment) const {
  if (!haveForesight_ || foresight_.end != Foresight::End::Outside) {
    return false;
  }
  *frame = foresightFirstCopy_ + foresight_.lastFrame - 1;
  const int next = display_->Copies() + 1;
  *moment =
      clock_->NextFrameMoment() + (*frame - next) * int64_t{kGridMilliseconds} * kNanosPerMilli;
  return true;
}

}  // namespace platform::live
