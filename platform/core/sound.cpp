// Sound from memory: the device plays a WAV image asynchronously, cutting off what plays.
#include "platform/device.h"

BOOL PlaySoundW(LPCWSTR sound, HMODULE /*module*/, DWORD flags) {
  if (sound == nullptr) {
    platform::CurrentDevice()->StopSound();
    return TRUE;
  }
  if ((flags & SND_MEMORY) == 0) {
    return FALSE;  // only sounds held in memory are played here
  }
  platform::CurrentDevice()->PlayWave(reinterpret_cast<const uint8_t*>(sound));
  return TRUE;
}
