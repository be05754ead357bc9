// The desktop device: the game in an SDL window, with keyboard, gamepads, SDL audio, the real
// clock, a settings file, and single instance across the user's processes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/device.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/controllers.h"
#include "platform/sdl/event_wait.h"
#include "platform/live/display/display_copy.h"
#include "platform/live/clock/frame_clock.h"
#include "platform/live/clock/look_ahead.h"
#include "platform/live/display/frame_memory.h"
#include "platform/sdl/input.h"
#include "platform/sdl/instance.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/notices.h"
#include "platform/sdl/player_files.h"
#include "platform/sdl/saves_check.h"
#include "platform/sdl/speech.h"
#include "platform/live/keys/recorder.h"
#include "platform/live/settings/settings_store.h"
#include "platform/sdl/window.h"

namespace platform::sdl {

struct DesktopOptions {
  int scale = 3;
  bool fullscreen = false;
  bool mute = false;
  bool speak = false;        // say the game through speech-dispatcher
  std::string recordPath;   // empty: no recording
  std::string root;         // the device's "\" on the host; empty: the host's "/"
  live::DisplayLayout layout;     // what GXGetDisplayProperties reports
  std::string settingsPath; // empty: the XDG default
  std::string executable;   // the executable's host path; empty: the running one (tests set it)
  AudioRequest audio;
};

class SdlDevice : public Device {
 public:
  explicit SdlDevice(DesktopOptions options);
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // Starts video, controllers, audio and the recording. False, with a message for the user, when
  // the game cannot run at all (no display, a recording that cannot be written). No audio device
  // is not a failure: the game plays in silence.
  bool Start(std::string* error);

  // Set when the device broke down while the game ran (no window could be opened, the single
  // instance lock or socket could not be set up): the game then ends, or never starts, by its own
  // rules, and the host must not report success. The message says what went wrong.
  bool Failed() const { return !failure_.empty(); }

  // Where the pack is read from and the records are kept: the pack's directory and the player's
  // folder (empty: none), or with a root, the data directory under it for both.
  std::string PackDirectory() const;
  std::string SavesDirectory() const;
  // The folder the pack is checked from as the game will open it: the root, else the host's "/",
  // or the pack's own folder when the game is never told the real path (one it cannot hold).
  std::string PackCheckRoot() const;
  const std::string& Failure() const { return failure_; }
  // Where the runtime folder is made when $XDG_RUNTIME_DIR will not do ("/tmp"), for tests.
  void SetRuntimeFallbackBase(const std::string& base) { runtimeFallbackBase_ = base; }

  // Called after each display copy with its 1-based number, before the game dispatches messages;
  // tests and the benchmark watch and drive the game from here.
  std::function<void(int copy)> onCopyEnded;
  // Called when this copy takes a named mutex that no other running copy holds: from then on no
  // other copy saves, so what an interrupted one left may go.
  std::function<void()> onFirstCopy;
  // What the player is told; its onMessageBox takes the boxes' texts instead of the screen (tests).
  Notices& PlayerNotices() { return notices_; }
  int DisplayCopies() const { return display_.Copies(); }
  // How the game thread rested: once a frame until the next may begin, and how often it woke early
  // for input, window events or a second copy's request.
  const live::FrameClock& Clock() const { return clock_; }
  // How the game thread rested past frames that change nothing, found by running them ahead.
  const live::RestPlan& Plan() const { return plan_; }
  live::RestPlan& Plan() { return plan_; }
  const AudioPlayer& Audio() const { return audio_; }
  uint64_t EarlyWakes() const { return wait_.EarlyWakes(); }

  // Says what a player must know, once: `line` on stderr, and a message box of its own that leads
  // with the headline (one short sentence: what is wrong, what to do) and has the details after
  // it. Before the game runs the box shows at once; while it runs, at the next look at events.
  void Tell(const std::string& line, const std::string& title, const std::string& headline,
            const std::string& details) {
    notices_.Tell(line, title, headline, details);
  }
  // A lasting word after the game's title in the window's title bar ("the pack is damaged").
  void SetTitleNote(const std::string& note);
  DesktopWindow& Window() { return window_; }

  // Device
  DWORD TickCount() override;
  void SleepFor(DWORD milliseconds) override;
  std::string FileSystemRoot() override;
  std::u16string ModulePath() override;
  bool PlaceFile(std::vector<std::string>* parts) override;
  void FileCallFailed(const char* operation, const std::string& hostPath, int error) override;
  bool Withholds(const std::vector<std::string>& parts) override;
  int64_t ReadLimit(const std::vector<std::string>& parts) override;
  // The pack is kept from the game: the host's check found it unplayable.
  void WithholdPack() { packWithheld_ = true; }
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
  void WindowCreated(HWND window, const std::u16string& title, HICON icon) override;
  void WindowShown(HWND window, int showCommand) override;
  void WindowDestroyed(HWND window) override;

 private:
  void Rest(int64_t until);
  bool NothingWaits();
  bool WaitResting(int64_t end);
  int DispatchingCopy() const;
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key, bool down);
  void Close();
  void SaveScreenshot();
  void EmitKey(bool down, short virtualKey);
  SingleInstance* Instance();
  void RunWithoutInstanceCheck(const std::string& why);
  void Fail(const std::string& message);
  std::string ExecutablePath() const;
  void OpenAudio();
  void OpenSpeech();
  void ShowTitle();

  DesktopOptions options_;
  bool sdlStarted_ = false;
  EventWait wait_;
  live::FrameClock clock_;
  live::DisplayCopy display_;
  live::RestPlan plan_;
  bool resting_ = false;  // input that comes now is dispatched in the next copy's present
  int presentsUnpumped_ = 0;  // pumps that left SDL's own pump out
  DesktopWindow window_;
  HWND shownWindow_ = nullptr;  // the game window the SDL window stands for
  bool closeRequested_ = false;
  KeyMap keyMap_;
  live::KeyRouter router_;
  Notices notices_;
  Controllers controllers_{&router_, &keyMap_, &notices_};
  AudioPlayer audio_;
  Speech speech_;
  SpokenGame spoken_{&speech_};
  live::SettingsStore settings_;
  live::SessionRecorder recorder_;
  bool packWithheld_ = false;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<PlayerFiles> playerFiles_;  // null with a root: everything stays under it
  bool fitsTheGame_ = true;  // the executable's real path is one the game can hold
  bool instanceless_ = false;  // no check for another copy can be made: the game runs without
  bool serving_ = false;
  SavesCheck saves_{&notices_};
  bool audioTried_ = false;
  std::string gameTitle_;           // the game's own window title
  std::string titleNote_;
  std::string titleFlash_;          // shown for a moment instead of the note
  Uint32 titleFlashEnds_ = 0;
  std::string failure_;  // the first breakdown; empty while all is well
  std::string runtimeFallbackBase_ = "/tmp";
};

}  // namespace platform::sdl
