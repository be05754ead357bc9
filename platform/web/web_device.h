// The web device: the game in a browser page. A canvas for the display, the keyboard through
// Emscripten's HTML5 API, the Gamepad API polled when the game pumps its messages, touch buttons
// from the page, Web Audio, IndexedDB (Emscripten's IDBFS) under the data directory and the
// settings, and the Web Locks API for the single instance. The game's blocking loop runs under
// ASYNCIFY: the clock yields to the browser where the desktop's clock rests.
//
// At rest the device sleeps until the picture, or anything else outside the game, next changes:
// at a rest where the stack is unwound into memory, the page copies the game's memory, lets the
// game run ahead on a clock of its own with the device touching nothing (a probe), notes the first
// frame that changes something and puts the copy back (web_library.js). The device then sleeps
// until that frame's time or until input, whichever comes first, and on waking runs the frames it
// slept through at once, each at its own time, so the game sees what it would have seen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/live/display/display_copy.h"
#include "platform/live/clock/frame_clock.h"
#include "platform/live/keys/key_router.h"
#include "platform/live/keys/recorder.h"
#include "platform/live/settings/settings_store.h"
#include "platform/view/screen_text.h"
#include "platform/view/touch_plan.h"
#include "platform/view/words.h"

namespace platform::web {

// Where the page puts things in Emscripten's file system: the device's "\" is the file system's
// "/", the data directory "/Graph" is kept in IndexedDB, and so is the settings directory.
constexpr const char* kSettingsPath = "/settings/settings.txt";
// The session's keys as a headless script, so that a run can be replayed and compared.
constexpr const char* kSessionScriptPath = "/session.script";

// A finger on the screen itself: a tap at (x, y) in the screen's pixels, or a swipe whose
// direction is x (0 up, 1 down, 2 left, 3 right); or a board cell (column x, row y) or a level
// (x) named by the page's grid or list, played as a tap on it.
struct ScreenTouch {
  enum class Kind { Tap, Swipe, Cell, Level };
  Kind kind;
  int x;
  int y;
  int64_t at = 0;  // when, on the page's clock in nanoseconds
};

// Input as the page saw it, in the order it happened.
struct PendingKey {
  int64_t source;
  short virtualKey;
  bool down;
  bool releaseAll = false;  // every key and touch button let go (the page lost the focus)
  int64_t at = 0;           // when, on the page's clock in nanoseconds
};

// How far a probe runs the game ahead, and how long the game must have been left alone (no
// input, nothing new on screen for a while after input) before probes begin.
constexpr int64_t kProbeHorizonNanos = int64_t{4000} * 1000000;
constexpr int kQuietFramesAfterInput = 32;

class WebDevice : public Device {
 public:
  WebDevice();
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // Registers the keyboard callbacks and opens the session script.
  void Start();
  // Gives the keys back to the page once the game has ended.
  void Stop();
  // Set when the single-instance check found the game running in another tab.
  bool FoundOtherCopy() const { return foundOtherCopy_; }

  // From the page's event handlers: a host key or touch button changed. Kept until the game next
  // pumps its messages.
  void Queue(int64_t source, short virtualKey, bool down);
  void QueueReleaseAll();
  // A touch on the screen, played as the key taps a player would make (platform/view/touch_plan.h).
  void QueueScreenTouch(ScreenTouch touch);
  // The whole screen in words, for the player who asked (a key the game leaves alone, or the
  // page's button): announced at once.
  void ReadScreen();
  // A gamepad announced itself (the browser does so once one of its buttons is pressed): from now
  // on the pads are polled, every frame.
  void GamepadConnected();
  void PageHidden(bool hidden) { pageHidden_ = hidden; }

  // The probe, from the page: the game's memory has been copied; run ahead until something would
  // change outside the game.
  void BeginProbe();
  bool Probing() const { return probing_; }
  // The game ended inside a probe: a change, and the page puts the game back as it was.
  void EndProbe();
  // Probes and the sleeps they allow, on unless the page asks otherwise (tests compare both).
  void AllowProbes(bool allow) { probesAllowed_ = allow; }

  // Sources of the touch buttons and of the keyboard's keys.
  static int64_t TouchSource(int button) { return (int64_t{1} << 40) | button; }
  static int64_t KeyboardSource(int code) { return (int64_t{2} << 40) | code; }
  static constexpr int64_t kScreenTouchSource = int64_t{3} << 40;
  // The bits that tell the page's kinds of source apart.
  static constexpr int64_t kHostSourceMask = ~((int64_t{1} << 40) - 1);

  // Device
  DWORD TickCount() override;
  void SleepFor(DWORD milliseconds) override;
  std::string FileSystemRoot() override;
  std::u16string ModulePath() override;
  bool BeforeFileCall(const char* operation) override;
  bool OpenDisplay(HWND window) override;
  DisplayMemory Display() override;
  void* BeginDraw() override;
  void EndDraw() override;
  void CloseDisplay() override;
  void PumpEvents() override;
  void WaitForEvents() override;
  void PlayWave(const uint8_t* wavImage) override;
  void StopSound() override;
  void ApplySetting(const std::u16string& path, const std::u16string& name,
                    const std::u16string& value) override;
  MutexOutcome CreateNamedMutex(const std::u16string& name) override;
  void ReleaseNamedMutex(const std::u16string& name) override;
  bool FindForeignWindow(const std::u16string& className, const std::u16string& title) override;
  bool BringForeignWindowForward() override;

 private:
  struct PadState {
    bool buttons[17] = {};
    live::StickAxis x;
    live::StickAxis y;
  };

  // The clock's host: the page's clock, or inside a probe a clock of the probe's own that moves
  // to each rest's end at once.
  int64_t Now();
  void Rest(int64_t until);
  void RestProbing(int64_t until);
  bool MayProbe();
  // Inside a probe: something outside the game would change in the frame being run.
  void NoteChange();
  void InputCame();

  void EmitKey(bool down, short virtualKey);
  void PollGamepads();
  void Present();
  void PlayScreenTouches();
  void Describe();
  void ShowBoard(const view::GameView& now, const view::GameView& before, bool first);
  void ShowLevels(const view::GameView& now, const view::GameView& before, bool first);

  live::DisplayCopy display_;
  std::vector<uint16_t> shown_;
  std::vector<uint8_t> rgba_;
  bool anyShown_ = false;
  view::ScreenText said_;  // the words the page last heard
  view::GameView lastView_{};  // what they were last made from
  bool viewDescribed_ = false;
  view::Announcer announcer_;  // what the live region says of each change
  live::FrameClock clock_;
  bool probing_ = false;
  bool changed_ = false;        // the probe has met a change
  int64_t changeAt_ = 0;        // at this time of the probe's clock
  int64_t probeStart_ = 0;      // the rest the probe began at
  int64_t virtualNow_ = 0;      // the probe's clock
  int64_t foreseenUntil_ = INT64_MIN;  // frames begun before this the probe saw change nothing
  int quietFrames_ = 0;         // frames presented unchanged, with no input, in a row
  int framesSinceInput_ = 0;
  bool changedSinceCopy_ = false;
  bool pageHidden_ = false;
  bool probesAllowed_ = true;
  uint64_t probes_ = 0;
  std::vector<PendingKey> pending_;
  std::vector<ScreenTouch> screenTouches_;
  view::TouchPlan touchPlan_;
  int plannedAtCopy_ = -1;
  live::KeyRouter router_;
  std::map<int, PadState> pads_;
  bool gamepadsSeen_ = false;
  int polledAtCopy_ = -1;
  live::SettingsStore settings_;
  live::SessionRecorder recorder_;
  bool filesChanged_ = false;
  std::map<std::u16string, int> locks_;  // held lock names and their ids at the page
  std::u16string otherCopyLock_;         // the lock another page held when we asked
  bool foundOtherCopy_ = false;
};

// The device the page's handlers talk to; set while the game runs.
WebDevice* RunningDevice();

}  // namespace platform::web
