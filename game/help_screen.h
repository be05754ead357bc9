// The help page, opened from play; A or B returns to play with nothing changed.
#pragma once

void HelpScreenFrame();
