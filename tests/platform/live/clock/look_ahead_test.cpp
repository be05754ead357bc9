// Resting past the frames that change nothing: the real game on a live-like device with a host
// clock of our own, keys at arbitrary moments, run with and without running ahead; and the run
// ahead of a small loop of our own that changes the picture and then calls outside. The device
// ends any copy of itself that calls it (display, sound, file, window, settings, mutex, sleep): in
// a run ahead only the look-ahead device may be called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "assets/game_assets.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "platform/live/clock/frame_clock.h"
#include "platform/live/clock/look_ahead.h"
#include "platform/live/display/display_copy.h"
#include "platform/platform.h"
#include "shell/entry.h"
#include "tests/game/in_child.h"
#include "tests/support/pack_root.h"

namespace {

using platform::live::FrameClock;
using platform::live::RestPlan;

constexpr int64_t kMilli = 1000000;
constexpr int kFrames = 2400;  // about 74 s of play on the grid
constexpr int kMostKeys = 128;
constexpr int kMostSounds = 128;

struct Key {
  int64_t at;
  bool down;
  short virtualKey;
};

// What a session showed: every copy's picture, every sound with its copy, every key with the copy
// whose present dispatched it.
struct Session {
  int copies;
  uint64_t picture[kFrames + 8];
  int sounds;
  int soundCopy[kMostSounds];
  int soundClip[kMostSounds];
  int keys;
  int keyCopy[kMostKeys];
  int64_t frameMoment[kFrames + 8];  // each copy's frame on the grid, from the first
  uint64_t runsAhead;
  uint64_t runsFailed;
  uint64_t runsAbandoned;
  uint64_t restedPast;
  int foreseenUnchanged;  // presents foreseen to change nothing (a device shows nothing new for
                          // them)
  int foreseenWrongly;    // of those, presents that changed the picture
};

uint64_t Hash(const std::vector<uint16_t>& picture) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint16_t pixel : picture) {
    hash = (hash ^ (pixel & 0xFF)) * 0x100000001B3ull;
    hash = (hash ^ (pixel >> 8)) * 0x100000001B3ull;
  }
  return hash;
}

// A live device on a host clock of our own: the grid clock and the rest plan as the desktop has
// them, display memory of the live devices' own, the headless device's files and settings.
class GridDevice : public platform::HeadlessDevice {
 public:
  GridDevice(std::vector<Key> keys, bool runAhead) : keys_(std::move(keys)) {
    plan_.Enable(runAhead);
    plan_.WaitForReports(true);  // the host clock here does not move while a copy runs
  }

  Session seen{};

  // Any call in a copy of this process that runs ahead: that copy ends, failing its run.
  void Guard() const {
    if (getpid() != owner_) _exit(3);
  }

  DWORD TickCount() override {
    Guard();
    return clock_.Read();
  }
  void SleepFor(DWORD milliseconds) override {
    Guard();
    HeadlessDevice::SleepFor(milliseconds);
  }
  std::string FileSystemRoot() override {
    Guard();
    return HeadlessDevice::FileSystemRoot();
  }
  std::u16string ModulePath() override {
    Guard();
    return HeadlessDevice::ModulePath();
  }
  bool BeforeFileCall(const char* operation) override {
    Guard();
    return HeadlessDevice::BeforeFileCall(operation);
  }
  bool OpenDisplay(HWND) override {
    Guard();
    display_.Open();
    return true;
  }
  platform::DisplayMemory Display() override {
    Guard();
    return display_.Describe();
  }
  void* BeginDraw() override {
    Guard();
    return display_.Begin();
  }
  void EndDraw() override {
    Guard();
    if (!display_.End()) return;
    clock_.CopyEnded();
    const int copy = display_.Copies();
    if (copy <= kFrames + 8) {
      seen.picture[copy - 1] = Hash(display_.Picture());
      if (plan_.ForeseenUnchanged(copy)) {
        ++seen.foreseenUnchanged;
        if (copy < 2 || seen.picture[copy - 1] != seen.picture[copy - 2]) ++seen.foreseenWrongly;
      }
      seen.frameMoment[copy - 1] = clock_.Started() ? clock_.FrameMoment() : 0;
      seen.copies = copy;
    }
    now_ += kWork;
  }
  void CloseDisplay() override {
    Guard();
    display_.Close();
  }
  void PumpEvents() override {
    Guard();
    if (!resting_ && !plan_.PresentTakesInput(
                         [this] { return next_ < keys_.size() && keys_[next_].at <= now_; }))
      return;
    // Keys that came by now, as a host's queue holds them.
    while (next_ < keys_.size() && keys_[next_].at <= now_) {
      const Key& key = keys_[next_++];
      plan_.Forget();
      platform::QueueInputMessage(key.down ? WM_KEYDOWN : WM_KEYUP,
                                  static_cast<WPARAM>(key.virtualKey), 0);
      if (seen.keys < kMostKeys) seen.keyCopy[seen.keys++] = display_.Copies() + (resting_ ? 1 : 0);
    }
    if (display_.Copies() >= kFrames && !closed_) {
      closed_ = true;
      platform::RequestClose();
    }
  }
  void PlayWave(const uint8_t* image) override {
    Guard();
    if (seen.sounds < kMostSounds) {
      seen.soundCopy[seen.sounds] = display_.Copies() + 1;  // the frame under way
      seen.soundClip[seen.sounds++] = image == StartupClip.bytes  ? 1
                                      : image == SelectClip.bytes ? 2
                                                                  : 3;
    }
    HeadlessDevice::PlayWave(image);
  }
  void StopSound() override {
    Guard();
    HeadlessDevice::StopSound();
  }
  void ApplySetting(const std::u16string& path, const std::u16string& name,
                    const std::u16string& value) override {
    Guard();
    HeadlessDevice::ApplySetting(path, name, value);
  }
  platform::MutexOutcome CreateNamedMutex(const std::u16string& name) override {
    Guard();
    return HeadlessDevice::CreateNamedMutex(name);
  }
  void ReleaseNamedMutex(const std::u16string& name) override {
    Guard();
    HeadlessDevice::ReleaseNamedMutex(name);
  }
  bool FindForeignWindow(const std::u16string& className, const std::u16string& title) override {
    Guard();
    return HeadlessDevice::FindForeignWindow(className, title);
  }
  bool BringForeignWindowForward() override {
    Guard();
    return HeadlessDevice::BringForeignWindowForward();
  }

  void WindowCreated(HWND window, const std::u16string& title, HICON icon) override {
    Guard();
    HeadlessDevice::WindowCreated(window, title, icon);
  }
  void WindowShown(HWND window, int showCommand) override {
    Guard();
    HeadlessDevice::WindowShown(window, showCommand);
  }
  void WindowDestroyed(HWND window) override {
    Guard();
    HeadlessDevice::WindowDestroyed(window);
  }

  void Finish() {
    seen.runsAhead = plan_.RunsAhead();
    seen.runsFailed = plan_.RunsFailed();
    seen.runsAbandoned = plan_.RunsAbandoned();
    seen.restedPast = plan_.FramesRestedPast();
  }

 private:
  static constexpr int64_t kWork = 30000;  // 30 µs a frame, the game's order of cost

  // A rest: woken when a key comes, otherwise at its end. (Rests that wake late are the clock's
  // own test; here a frame's present is where the grid puts it.)
  bool Wait(int64_t end) {
    if (next_ < keys_.size() && keys_[next_].at <= now_) return true;
    if (next_ < keys_.size() && keys_[next_].at < end) {
      now_ = keys_[next_].at;
      return true;
    }
    now_ = std::max(now_, end);
    return false;
  }
  void Rest(int64_t until) {
    resting_ = true;
    plan_.Rest(
        until, [this] { return next_ >= keys_.size() || keys_[next_].at > now_; },
        [this](int64_t end) { return Wait(end); }, [this] { PumpEvents(); },
        [this] { return now_; });
    resting_ = false;
  }

  pid_t owner_ = getpid();
  std::vector<Key> keys_;
  size_t next_ = 0;
  int64_t now_ = 7 * kMilli + 345678;
  bool resting_ = false;
  bool closed_ = false;
  FrameClock clock_{[this] { return now_; }, [this](int64_t until) { Rest(until); }};
  platform::live::DisplayCopy display_;
  RestPlan plan_{&clock_, &display_};
};

// Keys at moments with no pattern: B to the level list, moves and Start into a level, flips,
// then long pauses, B back out and in; A only in play (to help) and from help back.
std::vector<Key> RandomKeys(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Key> keys;
  int64_t at = 1500 * kMilli;
  const short script[] = {
      platform::kVkB,    platform::kVkDown,  platform::kVkRight, platform::kVkStart,
      platform::kVkUp,   platform::kVkStart, platform::kVkLeft,  platform::kVkStart,
      platform::kVkA,    platform::kVkB,     platform::kVkB,     platform::kVkStart,
      platform::kVkDown, platform::kVkStart, platform::kVkB,     platform::kVkB};
  for (short key : script) {
    // Pauses from a few frames to several seconds, at any nanosecond.
    at += (random() % 4 == 0 ? 3000 + random() % 9000 : 40 + random() % 700) * kMilli +
          random() % kMilli;
    keys.push_back({at, true, key});
    at += (5 + random() % 200) * kMilli + random() % kMilli;
    keys.push_back({at, false, key});
  }
  return keys;
}

Session Play(const std::vector<Key>& keys, bool runAhead) {
  return game_test::InChild<Session>([&keys, runAhead]() {
    GameRoot root;
    GridDevice device(keys, runAhead);
    device.SetRoot(root.Path());
    platform::InstallDevice(&device);
    static WCHAR commandLine[] = u"";
    WinMain(nullptr, nullptr, commandLine, SW_SHOW);
    platform::InstallDevice(nullptr);
    device.Finish();
    return device.seen;
  });
}

TEST(LookAhead, SessionsShowTheSameFramesSoundsAndKeysWithAndWithoutRunningAhead) {
  for (uint32_t seed : {3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Key> keys = RandomKeys(seed);
    const Session every = Play(keys, false);
    const Session ahead = Play(keys, true);
    ASSERT_GE(every.copies, kFrames);
    ASSERT_EQ(ahead.copies, every.copies);
    EXPECT_EQ(every.runsAhead, 0u);
    EXPECT_GT(ahead.runsAhead, 5u);
    EXPECT_EQ(ahead.runsFailed, 0u) << "a run ahead called the device, or failed otherwise";
    EXPECT_EQ(ahead.runsAbandoned, 0u);
    EXPECT_GT(ahead.restedPast, static_cast<uint64_t>(kFrames) / 2)
        << "most frames were rested past";
    EXPECT_GT(ahead.foreseenUnchanged, kFrames / 3);
    EXPECT_EQ(ahead.foreseenWrongly, 0);
    for (int copy = 0; copy < every.copies; ++copy) {
      ASSERT_EQ(ahead.picture[copy], every.picture[copy]) << "copy " << copy + 1;
      ASSERT_EQ(ahead.frameMoment[copy], every.frameMoment[copy]) << "copy " << copy + 1;
    }
    ASSERT_EQ(ahead.sounds, every.sounds);
    EXPECT_GE(every.sounds, 6);
    for (int i = 0; i < every.sounds; ++i) {
      EXPECT_EQ(ahead.soundCopy[i], every.soundCopy[i]) << "sound " << i;
      EXPECT_EQ(ahead.soundClip[i], every.soundClip[i]) << "sound " << i;
    }
    ASSERT_EQ(ahead.keys, static_cast<int>(keys.size()));
    ASSERT_EQ(every.keys, static_cast<int>(keys.size()));
    // Each key goes to the present of the first frame presented after it on the grid: frame
    // moments are 31 ms apart and each present comes 30 µs of work after its moment.
    const int64_t firstMoment = every.frameMoment[2];
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(ahead.keyCopy[i], every.keyCopy[i]) << "key " << i;
      const int64_t since = keys[i].at - (firstMoment + 30000);
      const int64_t step = 31 * kMilli;
      const int expected = 3 + static_cast<int>(since <= 0 ? 0 : (since + step - 1) / step);
      EXPECT_EQ(every.keyCopy[i], expected) << "key " << i;
    }
  }
}

// A loop of our own on the device's calls, as the game's frame loop reads the clock: the display
// memory changes at frames 100 and 200, and frame 300 plays a clip, after nine seconds of silence.
// Running ahead sees both changes and the clip; the device rests from one to the next, and the
// clip's frame begins at its grid moment, not a frame late.
struct ClipRun {
  int64_t began[331];
  int64_t moment[331];
  int clipFrame;
  int64_t clipAt;
  int64_t clipMoment;
  int foreseenClipCopy;  // the copy a rest before the clip foresaw it in (0: none)
  uint64_t restedPast;
  uint64_t runsFailed;
};

class LoopDevice : public platform::Device {
 public:
  LoopDevice() {
    display_.Open();
    plan_.WaitForReports(true);
  }
  ClipRun run{};
  int frame = 0;
  int64_t now = 40 * kMilli + 123456;

  void Guard() const {
    if (getpid() != owner_) _exit(3);
  }
  DWORD TickCount() override {
    Guard();
    return clock_.Read();
  }
  void SleepFor(DWORD) override { Guard(); }
  std::string FileSystemRoot() override {
    Guard();
    return "/nonexistent";
  }
  std::u16string ModulePath() override {
    Guard();
    return u"\\razezade.exe";
  }
  bool OpenDisplay(HWND) override {
    Guard();
    return true;
  }
  platform::DisplayMemory Display() override {
    Guard();
    return display_.Describe();
  }
  void* BeginDraw() override {
    Guard();
    return display_.Begin();
  }
  void EndDraw() override {
    Guard();
    display_.End();
    clock_.CopyEnded();
  }
  void CloseDisplay() override { Guard(); }
  void PumpEvents() override { Guard(); }
  void PlayWave(const uint8_t*) override {
    Guard();
    run.clipFrame = frame;
    run.clipAt = now;
    run.clipMoment = clock_.FrameMoment();
  }
  void StopSound() override { Guard(); }
  void ApplySetting(const std::u16string&, const std::u16string&, const std::u16string&) override {
    Guard();
  }
  platform::MutexOutcome CreateNamedMutex(const std::u16string&) override {
    Guard();
    return platform::MutexOutcome::Created;
  }
  bool FindForeignWindow(const std::u16string&, const std::u16string&) override {
    Guard();
    return false;
  }
  bool BringForeignWindowForward() override {
    Guard();
    return false;
  }
  const FrameClock& Clock() const { return clock_; }
  void Finish() {
    run.restedPast = plan_.FramesRestedPast();
    run.runsFailed = plan_.RunsFailed();
  }

 private:
  void Rest(int64_t until) {
    plan_.Rest(
        until, [] { return true; },
        [this](int64_t end) {
          int copy = 0;
          int64_t moment = 0;
          if (run.foreseenClipCopy == 0 && plan_.OutsideCallAhead(&copy, &moment))
            run.foreseenClipCopy = copy;
          now = std::max(now, end);
          return false;
        },
        [] {}, [this] { return now; });
  }

  pid_t owner_ = getpid();
  FrameClock clock_{[this] { return now; }, [this](int64_t until) { Rest(until); }};
  platform::live::DisplayCopy display_;
  RestPlan plan_{&clock_, &display_};
};

TEST(LookAhead, AClipAfterALongSilenceIsForeseenAndPlaysOnItsFrameAtItsMoment) {
  const ClipRun run = game_test::InChild<ClipRun>([]() {
    LoopDevice device;
    platform::InstallDevice(&device);
    // Every call goes to the current device, as the game's do: in a copy that runs ahead (which
    // begins inside a reading), the look-ahead one.
    const auto current = [] { return platform::CurrentDevice(); };
    const uint8_t clip[4] = {};
    uint32_t mark = current()->TickCount();
    for (int k = 1; k <= 330; ++k) {
      while (k > 1 && static_cast<uint32_t>(current()->TickCount() - mark) <= 30) {
      }
      mark = current()->TickCount();
      device.frame = k;
      device.run.began[k] = device.now;
      device.run.moment[k] = device.Clock().FrameMoment();
      uint8_t* memory = static_cast<uint8_t*>(current()->BeginDraw());
      if (k == 100 || k == 200) memory[0] ^= 1;
      if (k == 300) current()->PlayWave(clip);
      current()->EndDraw();
    }
    current()->CloseDisplay();  // as the game ends: a call that ends a copy running ahead
    platform::InstallDevice(nullptr);
    device.Finish();
    return device.run;
  });
  EXPECT_EQ(run.runsFailed, 0u);
  EXPECT_GT(run.restedPast, 250u) << "the frames between the changes were rested past";
  EXPECT_EQ(run.clipFrame, 300);
  EXPECT_EQ(run.foreseenClipCopy, 300) << "a rest before the clip foresaw it, at its copy";
  EXPECT_EQ(run.clipAt, run.clipMoment) << "the clip's frame began at its moment on the grid";
  for (int k : {100, 200, 300}) {
    EXPECT_EQ(run.began[k], run.moment[k])
        << "frame " << k << " changes something: it runs at its moment";
  }
  for (int k = 2; k <= 330; ++k) {
    EXPECT_EQ(run.moment[k] - run.moment[k - 1], 31 * kMilli) << "frame " << k;
    EXPECT_GE(run.began[k], run.moment[k]) << "frame " << k;
  }
  EXPECT_GT(run.began[150], run.moment[150]) << "frame 150 was rested past and run on waking";
  EXPECT_EQ(run.began[150], run.moment[200]);
}

}  // namespace
