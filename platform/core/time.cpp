// The millisecond clock and sleep belong to the device: real on the desktop, virtual headless.
#include "platform/device.h"

DWORD GetTickCount() { return platform::CurrentDevice()->TickCount(); }

void Sleep(DWORD milliseconds) { platform::CurrentDevice()->SleepFor(milliseconds); }
