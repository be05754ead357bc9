// The headless device: a virtual clock, display memory in guard bytes, scheduled messages,
// recorded sounds, an in-memory settings store and staged other copies. Nothing here waits or
// touches the host except the files under the chosen root.
#include "platform/headless/headless_device.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/host_interface.h"

namespace platform {

namespace {

struct ScheduledMessage {
  bool close = false;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

uint8_t GuardByte(size_t index) { return static_cast<uint8_t>(0x5A + index * 37); }

}  // namespace

struct HeadlessDevice::Impl {
  DWORD now = 0;
  DWORD step = 1;
  int sleepCalls = 0;

  std::string root;
  std::u16string modulePath = u"\\razezade.exe";
  int fileCalls = 0;
  int failAtCall = 0;  // absolute call number that fails; 0 = none
  std::string failOperation;  // when set, failAtCall counts only this operation's calls
  int operationCalls = 0;
  std::vector<std::string> fileLog;

  HeadlessDisplayConfig config;
  std::vector<uint8_t> memory;
  size_t topLeft = 0;  // index of the display's top-left pixel in memory
  size_t pixelsBegin = 0;
  size_t pixelsEnd = 0;  // one past the last display byte; guards lie outside [begin, end)
  bool open = false;
  int copies = 0;
  std::multimap<int, ScheduledMessage> scheduled;  // equal keys keep their insertion order

  std::vector<PlayedSound> sounds;
  const uint8_t* playing = nullptr;

  std::map<std::u16string, std::u16string> settings;

  bool foreignRunning = false;
  ForeignCopy foreign;
  int foreignLooks = 0;
  int sleepsSinceStaged = 0;
  int foregroundRequests = 0;
  std::set<std::u16string> heldMutexes;

  void Allocate() {
    size_t bytesPerPixel = static_cast<size_t>(std::max<LONG>(1, (config.bitsPerPixel + 7) / 8));
    long long low = 0;
    long long high = 0;
    if (config.width > 0 && config.height > 0) {
      // The memory holds the display at its own pitches and at the even pitches a copy steps by,
      // so that an odd pitch (a panel with padding) never puts a copied pixel in the guards.
      for (LONG clear : {0, 1}) {
        long long lastX = static_cast<long long>(config.width - 1) * (config.xPitch & ~clear);
        long long lastY = static_cast<long long>(config.height - 1) * (config.yPitch & ~clear);
        low = std::min(low, std::min(0LL, lastX) + std::min(0LL, lastY));
        high = std::max(high, std::max(0LL, lastX) + std::max(0LL, lastY) +
                                  static_cast<long long>(bytesPerPixel));
      }
    }
    size_t span = static_cast<size_t>(high - low);
    // Fresh memory, made before the old is let go: a display laid out anew while open lies at
    // another address, as a live device's would after a resize or a switch to full screen.
    std::vector<uint8_t> fresh(config.guardBytes * 2 + span, 0);
    memory.swap(fresh);
    for (size_t i = 0; i < config.guardBytes; ++i) {
      memory[i] = GuardByte(i);
      memory[config.guardBytes + span + i] = GuardByte(i + 1);
    }
    pixelsBegin = config.guardBytes;
    pixelsEnd = config.guardBytes + span;
    topLeft = config.guardBytes + static_cast<size_t>(-low);
  }

  uint8_t* FrameAddress() {
    if (config.noFrameAddress) {
      return nullptr;
    }
    long offset = config.customFrameOffset ? config.frameOffset : (config.yPitch < 0 ? -440 : 0);
    // Computed as an integer: the address may lie outside the memory, and only writes count.
    uintptr_t base = reinterpret_cast<uintptr_t>(memory.data()) + topLeft;
    return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(static_cast<intptr_t>(offset)));
  }
};

HeadlessDevice::HeadlessDevice() : impl_(new Impl) { impl_->Allocate(); }

HeadlessDevice::~HeadlessDevice() { delete impl_; }

// ---- clock ----

void HeadlessDevice::SetTickCount(DWORD now) { impl_->now = now; }
void HeadlessDevice::SetTickStep(DWORD millisecondsPerRead) { impl_->step = millisecondsPerRead; }
DWORD HeadlessDevice::PeekTickCount() const { return impl_->now; }
void HeadlessDevice::AdvanceClock(DWORD milliseconds) { impl_->now += milliseconds; }
int HeadlessDevice::SleepCalls() const { return impl_->sleepCalls; }

DWORD HeadlessDevice::TickCount() {
  DWORD now = impl_->now;
  impl_->now += impl_->step;  // unsigned: wraps at 2^32 as the device's count does
  return now;
}

void HeadlessDevice::SleepFor(DWORD milliseconds) {
  impl_->now += milliseconds;
  ++impl_->sleepCalls;
  if (impl_->foreignRunning) {
    ++impl_->sleepsSinceStaged;
    if (impl_->foreign.endsAfterSleeps > 0 &&
        impl_->sleepsSinceStaged >= impl_->foreign.endsAfterSleeps) {
      EndForeignCopy();
    }
  }
}

// ---- files ----

void HeadlessDevice::SetRoot(const std::string& hostDirectory) { impl_->root = hostDirectory; }
void HeadlessDevice::SetModulePath(const std::u16string& devicePath) { impl_->modulePath = devicePath; }

void HeadlessDevice::FailFileCallAt(int n) {
  impl_->failOperation.clear();
  impl_->failAtCall = n > 0 ? impl_->fileCalls + n : 0;
}

void HeadlessDevice::FailFileOperation(const std::string& operation, int n) {
  impl_->failOperation = operation;
  impl_->operationCalls = 0;
  impl_->failAtCall = n > 0 ? n : 0;
}

int HeadlessDevice::FileCallsMade() const { return impl_->fileCalls; }
const std::vector<std::string>& HeadlessDevice::FileCallLog() const { return impl_->fileLog; }

std::string HeadlessDevice::FileSystemRoot() { return impl_->root; }
std::u16string HeadlessDevice::ModulePath() { return impl_->modulePath; }

bool HeadlessDevice::BeforeFileCall(const char* operation) {
  ++impl_->fileCalls;
  // The log keeps the latest calls only: a long run (an index scanned record by record) would
  // otherwise grow it without end.
  if (impl_->fileLog.size() >= 2 * kFileLogKept) {
    impl_->fileLog.erase(impl_->fileLog.begin(), impl_->fileLog.end() - kFileLogKept);
  }
  impl_->fileLog.emplace_back(operation);
  if (impl_->failAtCall == 0) {
    return false;
  }
  int count = impl_->fileCalls;
  if (!impl_->failOperation.empty()) {
    if (impl_->failOperation != operation) {
      return false;
    }
    count = ++impl_->operationCalls;
  }
  if (count != impl_->failAtCall) {
    return false;
  }
  impl_->failAtCall = 0;
  impl_->failOperation.clear();
  return true;
}

// ---- display ----

void HeadlessDevice::ConfigureDisplay(const HeadlessDisplayConfig& config) {
  impl_->config = config;
  impl_->Allocate();
}

bool HeadlessDevice::DisplayOpen() const { return impl_->open; }

bool HeadlessDevice::GuardsIntact() const {
  const Impl& d = *impl_;
  for (size_t i = 0; i < d.config.guardBytes; ++i) {
    if (d.memory[i] != GuardByte(i) || d.memory[d.pixelsEnd + i] != GuardByte(i + 1)) {
      return false;
    }
  }
  return true;
}

uint16_t HeadlessDevice::DisplayPixel(DWORD x, DWORD y) const {
  const Impl& d = *impl_;
  if (x >= d.config.width || y >= d.config.height) {
    return 0;
  }
  long long at = static_cast<long long>(d.topLeft) + static_cast<long long>(x) * d.config.xPitch +
                 static_cast<long long>(y) * d.config.yPitch;
  uint16_t pixel = 0;
  std::memcpy(&pixel, d.memory.data() + at, std::min<size_t>(sizeof pixel, d.pixelsEnd - at));
  return pixel;
}

int HeadlessDevice::DisplayCopies() const { return impl_->copies; }

void HeadlessDevice::ScheduleMessage(int copy, UINT message, WPARAM wParam, LPARAM lParam) {
  impl_->scheduled.emplace(copy, ScheduledMessage{false, message, wParam, lParam});
}

void HeadlessDevice::ScheduleClose(int copy) { impl_->scheduled.emplace(copy, ScheduledMessage{true}); }

bool HeadlessDevice::OpenDisplay(HWND /*window*/) {
  impl_->open = true;
  return true;
}

DisplayMemory HeadlessDevice::Display() {
  DisplayMemory display;
  display.frame = impl_->FrameAddress();
  display.width = impl_->config.width;
  display.height = impl_->config.height;
  display.xPitch = impl_->config.xPitch;
  display.yPitch = impl_->config.yPitch;
  display.bitsPerPixel = impl_->config.bitsPerPixel;
  display.format = impl_->config.format;
  return display;
}

void* HeadlessDevice::BeginDraw() { return impl_->open ? impl_->FrameAddress() : nullptr; }

void HeadlessDevice::EndDraw() {
  int copy = ++impl_->copies;
  auto range = impl_->scheduled.equal_range(copy);
  for (auto at = range.first; at != range.second; ++at) {
    if (at->second.close) {
      RequestClose();
    } else {
      QueueInputMessage(at->second.message, at->second.wParam, at->second.lParam);
    }
  }
  impl_->scheduled.erase(range.first, range.second);
  if (onCopyEnded) {
    onCopyEnded(copy);
  }
}

void HeadlessDevice::CloseDisplay() { impl_->open = false; }

void HeadlessDevice::PumpEvents() {}

// ---- sound ----

void HeadlessDevice::PlayWave(const uint8_t* wavImage) {
  impl_->sounds.push_back(PlayedSound{impl_->now, impl_->copies, wavImage});
  impl_->playing = wavImage;
}

void HeadlessDevice::StopSound() {
  impl_->sounds.push_back(PlayedSound{impl_->now, impl_->copies, nullptr});
  impl_->playing = nullptr;
}

const std::vector<PlayedSound>& HeadlessDevice::Sounds() const { return impl_->sounds; }
const uint8_t* HeadlessDevice::PlayingImage() const { return impl_->playing; }

// ---- settings ----

void HeadlessDevice::ApplySetting(const std::u16string& path, const std::u16string& name,
                                  const std::u16string& value) {
  impl_->settings[path + u"/" + name] = value;
}

const std::map<std::u16string, std::u16string>& HeadlessDevice::Settings() const {
  return impl_->settings;
}

// ---- other running copies ----

void HeadlessDevice::StageForeignCopy(const ForeignCopy& copy) {
  impl_->foreign = copy;
  impl_->foreignRunning = true;
  impl_->foreignLooks = 0;
  impl_->sleepsSinceStaged = 0;
}

void HeadlessDevice::EndForeignCopy() { impl_->foreignRunning = false; }
bool HeadlessDevice::ForeignCopyRunning() const { return impl_->foreignRunning; }
int HeadlessDevice::ForeignWindowLooks() const { return impl_->foreignLooks; }
int HeadlessDevice::ForegroundRequests() const { return impl_->foregroundRequests; }

bool HeadlessDevice::HoldsMutex(const std::u16string& name) const {
  return impl_->heldMutexes.count(name) != 0;
}

MutexOutcome HeadlessDevice::CreateNamedMutex(const std::u16string& name) {
  if (impl_->foreignRunning && impl_->foreign.mutexHeld && impl_->foreign.className == name) {
    return MutexOutcome::AlreadyExists;
  }
  impl_->heldMutexes.insert(name);
  return MutexOutcome::Created;
}

void HeadlessDevice::ReleaseNamedMutex(const std::u16string& name) { impl_->heldMutexes.erase(name); }

bool HeadlessDevice::FindForeignWindow(const std::u16string& className, const std::u16string& title) {
  if (!impl_->foreignRunning) {
    return false;
  }
  int look = ++impl_->foreignLooks;
  const ForeignCopy& copy = impl_->foreign;
  // An empty class or title from the core matches any.
  bool matches = (className.empty() || className == copy.className) &&
                 (title.empty() || title == copy.title);
  return matches && copy.windowFoundAtLook > 0 && look >= copy.windowFoundAtLook;
}

bool HeadlessDevice::BringForeignWindowForward() {
  ++impl_->foregroundRequests;
  return impl_->foreignRunning;
}

}  // namespace platform
