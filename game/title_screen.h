// The title screen: plays the start-up sound once per run; B plays, A quits.
#pragma once

#include <cstdint>

extern int32_t StartupSoundPending;

void TitleScreenFrame();
