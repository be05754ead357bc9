// The desktop's entry for the executable's start-up code: parses the desktop's options, opens the
// SDL device and runs the game on it. Returns the process's exit code. Nothing of SDL is seen here.
#pragma once

int RunDesktop(int argc, char** argv);
