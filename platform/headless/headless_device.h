// The headless device: deterministic and inspectable. A virtual clock that only moves when it is
// read or slept on, display memory of any layout wrapped in guard bytes, messages scheduled by
// display copy, sounds recorded instead of played, a settings store in memory, and other running
// copies that a test can stage. Tests and `razezade --headless` run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform {

struct HeadlessDisplayConfig {
  DWORD width = 176;
  DWORD height = 220;
  LONG xPitch = 2;
  LONG yPitch = 352;
  LONG bitsPerPixel = 16;
  DWORD format = kfDirect | kfDirect565;
  // Where GXBeginDraw points, in bytes from the display's own top-left pixel. By default the frame
  // address is chosen so that the copy's top-left pixel lands on that pixel: 0, or -440 when the
  // y pitch is negative.
  bool customFrameOffset = false;
  long frameOffset = 0;
  bool noFrameAddress = false;  // GXBeginDraw gives null
  size_t guardBytes = 4096;     // on each side of the display memory
};

struct PlayedSound {
  DWORD tick;            // the clock when PlaySoundW was called
  int copies;            // display copies completed before the call
  const uint8_t* image;  // the WAV image handed over; null for a stop
};

// Another running copy as a test stages it.
struct ForeignCopy {
  bool mutexHeld = false;
  std::u16string className;
  std::u16string title;
  // The copy's window is found by the n-th FindWindowW for it (1 = the first look); 0 = never.
  int windowFoundAtLook = 1;
  // The copy ends by itself (as EndForeignCopy) after this many SleepFor calls from staging on;
  // 0 = it keeps running.
  int endsAfterSleeps = 0;
};

class HeadlessDevice : public Device {
 public:
  HeadlessDevice();
  ~HeadlessDevice() override;
  // One device owns its state; a copy would free it twice.
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  // ---- clock: each TickCount() returns the time and then advances it by the step ----
  void SetTickCount(DWORD now);
  void SetTickStep(DWORD millisecondsPerRead);  // default 1
  DWORD PeekTickCount() const;                  // reads without advancing
  void AdvanceClock(DWORD milliseconds);        // a test's stand-in for slow work
  int SleepCalls() const;

  // ---- files ----
  void SetRoot(const std::string& hostDirectory);
  void SetModulePath(const std::u16string& devicePath);  // default "\razezade.exe"
  // The n-th file call from now (1 = the next one) fails; 0 disarms.
  void FailFileCallAt(int n);
  // The n-th call of one operation from now ("open", "read", "write", "seek", "flush", "close",
  // "move", "delete"; 1 = the next one) fails; another FailFileCallAt or FailFileOperation
  // replaces it.
  void FailFileOperation(const std::string& operation, int n = 1);
  int FileCallsMade() const;
  // The operations asked about, in order: at least the latest kFileLogKept, at most twice that.
  static constexpr size_t kFileLogKept = 4096;
  const std::vector<std::string>& FileCallLog() const;

  // ---- display ----
  // Before GXOpenDisplay, or while open: the display memory is then new, at another address
  // (as a window resized or switched to full screen hands), and what GXGetDisplayProperties
  // reports changes with the config.
  void ConfigureDisplay(const HeadlessDisplayConfig& config);
  bool DisplayOpen() const;
  bool GuardsIntact() const;
  // The pixel at display (x, y) through the display's own pitches.
  uint16_t DisplayPixel(DWORD x, DWORD y) const;
  int DisplayCopies() const;  // completed GXEndDraw calls
  // Called after each completed copy with its 1-based number, before the caller dispatches
  // messages; host programs queue their scripted input here.
  std::function<void(int copy)> onCopyEnded;

  // ---- messages: queued with QueueInputMessage when display copy `copy` ends ----
  void ScheduleMessage(int copy, UINT message, WPARAM wParam, LPARAM lParam);
  void ScheduleClose(int copy);

  // ---- sound ----
  const std::vector<PlayedSound>& Sounds() const;
  const uint8_t* PlayingImage() const;  // null once stopped

  // ---- settings store: key is path + "/" + name ----
  const std::map<std::u16string, std::u16string>& Settings() const;

  // ---- other running copies ----
  void StageForeignCopy(const ForeignCopy& copy);
  void EndForeignCopy();  // the other copy exits: its mutex and window disappear
  bool ForeignCopyRunning() const;
  int ForeignWindowLooks() const;  // FindForeignWindow calls since the copy was staged
  int ForegroundRequests() const;
  // Whether this process holds the named mutex at the device (created and not yet released).
  bool HoldsMutex(const std::u16string& name) const;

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
  void PlayWave(const uint8_t* wavImage) override;
  void StopSound() override;
  void ApplySetting(const std::u16string& path, const std::u16string& name,
                    const std::u16string& value) override;
  MutexOutcome CreateNamedMutex(const std::u16string& name) override;
  void ReleaseNamedMutex(const std::u16string& name) override;
  bool FindForeignWindow(const std::u16string& className, const std::u16string& title) override;
  bool BringForeignWindowForward() override;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace platform
