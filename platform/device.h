// What differs per host, behind one small interface. The shared core (platform/core) implements
// every call of platform.h once and asks the current device only for these services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Virtual key codes of the device's default key list, the same on every device so that the art
// can name the keys: arrows, the A and B keys, and Enter for Start (Space sends Enter too).
constexpr short kVkStart = 0x0D;  // Enter
constexpr short kVkLeft = 0x25;
constexpr short kVkUp = 0x26;
constexpr short kVkRight = 0x27;
constexpr short kVkDown = 0x28;
constexpr short kVkA = 0x41;  // 'A'
constexpr short kVkB = 0x42;  // 'B'
constexpr short kVkC = 0x43;  // 'C', a key the game does not use

// The key list every device reports from GXGetDefaultKeys.
GXKeyList DefaultKeyList();

// The display memory a device offers. frame is what GXBeginDraw gives: the address at which a
// copy with these pitches puts the top-left pixel (for a negative y pitch, 440 bytes before it).
struct DisplayMemory {
  uint8_t* frame = nullptr;
  DWORD width = 176;   // cxWidth
  DWORD height = 220;  // cyHeight
  LONG xPitch = 2;
  LONG yPitch = 352;
  LONG bitsPerPixel = 16;
  DWORD format = kfDirect | kfDirect565;
};

enum class MutexOutcome { Created, AlreadyExists, Failed };

class Device {
 public:
  virtual ~Device() = default;

  // Clock: a 32-bit millisecond count that wraps. Sleep may advance it.
  virtual DWORD TickCount() = 0;
  virtual void SleepFor(DWORD milliseconds) = 0;

  // File system: the host directory that the device path "\" maps to, and the executable's path in
  // device form (e.g. "\razezade.exe"). An empty root means the host's "/".
  virtual std::string FileSystemRoot() = 0;
  virtual std::u16string ModulePath() = 0;
  // A device that lays other host folders over its file system may move a file there: it is
  // given the host components of a path under the root (already checked) and may replace them
  // with others under the root. Called for every path a file call names; false refuses the file
  // (the call fails as for a path that does not exist). Default: none moves.
  virtual bool PlaceFile(std::vector<std::string>* /*parts*/) { return true; }
  // A file the host keeps from the game (a pack its check found unplayable), given as PlaceFile
  // left its components: no file call finds it. Default: none is withheld.
  virtual bool Withholds(const std::vector<std::string>& /*parts*/) { return false; }
  // The most bytes of a file, given as for Withholds, that the game may read: reads stop there as
  // at the file's end, however large the file has become since the host looked at it (a pack
  // index checked at one size and replaced before the game reads it). Negative: no limit, the
  // default.
  virtual int64_t ReadLimit(const std::vector<std::string>& /*parts*/) { return -1; }
  // Called before each file call the core makes (open, read, write, seek, flush, close, move,
  // delete): crash tests fail a chosen one by returning true, the browser notes what to store.
  // Default: every call goes ahead.
  virtual bool BeforeFileCall(const char* /*operation*/) { return false; }
  // Called when the host refused a file call that went ahead: the operation as above ("open" for
  // reading, "create" for an open that may write), the host path and errno. The game keeps quiet
  // about failed calls; a host tells the player what was lost. Default: nothing.
  virtual void FileCallFailed(const char* /*operation*/, const std::string& /*hostPath*/,
                              int /*error*/) {}

  // Display: opened by GXOpenDisplay, drawn between GXBeginDraw and GXEndDraw. The game copies
  // only the rows it changed since its last copy, so the display memory must keep what the game
  // put there. A device that moves it or lays it out anew (a resized window, a switch to full
  // screen, other pitches) reports it: another frame address from BeginDraw, or other values
  // from Display(). One that loses what the memory holds in place marks the main window for a
  // repaint (InvalidateWindow) when it pumps events; the game copies whole frames while one
  // waits.
  virtual bool OpenDisplay(HWND window) = 0;
  virtual DisplayMemory Display() = 0;
  virtual void* BeginDraw() = 0;
  virtual void EndDraw() = 0;
  virtual void CloseDisplay() = 0;

  // Events: called whenever the game looks at its message queue. The device turns what happened on
  // the host since the last call into messages with QueueInputMessage and RequestClose (host_interface.h).
  virtual void PumpEvents() = 0;
  // Called when the queue is empty and the caller would block (GetMessageW); a device with nothing
  // to wait for returns at once.
  virtual void WaitForEvents() {}

  // Sound: play a WAV file image from memory at once, cutting off whatever plays; Stop is immediate
  // and after it no sample is read from any earlier image.
  virtual void PlayWave(const uint8_t* wavImage) = 0;
  virtual void StopSound() = 0;

  // Settings store of the configuration manager: one value under a characteristic path such as
  // "Sounds\ControlPanel\Sounds\KeyPress", parm "Mode".
  virtual void ApplySetting(const std::u16string& path, const std::u16string& name,
                            const std::u16string& value) = 0;

  // Other running copies, as far as this device can see them.
  virtual MutexOutcome CreateNamedMutex(const std::u16string& name) = 0;
  virtual void ReleaseNamedMutex(const std::u16string& /*name*/) {}
  // An empty class name or title (FindWindowW was given none) matches any.
  virtual bool FindForeignWindow(const std::u16string& className, const std::u16string& title) = 0;
  virtual bool BringForeignWindowForward() = 0;

  // Window life, for devices that show one: created, shown, title and icon, destroyed.
  virtual void WindowCreated(HWND /*window*/, const std::u16string& /*title*/, HICON /*icon*/) {}
  virtual void WindowShown(HWND /*window*/, int /*showCommand*/) {}
  virtual void WindowDestroyed(HWND /*window*/) {}
};

// The device the core talks to. main() installs one before calling WinMain; tests install theirs.
// Without one, CurrentDevice() says so on stderr and aborts the program.
void InstallDevice(Device* device);
Device* CurrentDevice();

}  // namespace platform
