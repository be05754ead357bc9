// The desktop's help text, for players: with no SDL in sight, so that the executable can print it
// without loading the desktop.
#include "platform/sdl/desktop_usage.h"

namespace platform::sdl {

namespace {

// What each key does on each screen: for players, in --help and --help-all alike.
const char kControls[] =
    "How to play: flip the 3 x 3 block around the selector until every cell of the board is off.\n"
    "\n"
    "Controls:\n"
    "  Title screen   B plays; A quits\n"
    "  Level list     Up and Down move the list; B or Start begins the level in the middle;\n"
    "                 A goes back to the title\n"
    "  Play           the arrow keys move the selector; Start flips the block around it;\n"
    "                 A opens the help page; B goes back to the title\n"
    "  Help page      A or B goes back to play\n"
    "  Keys: the arrow keys, A, B, and Enter or Space for Start. On a gamepad: the D-pad or the\n"
    "  left stick, and its A, B and Start buttons (gamepads may come and go while you play).\n"
    "  Escape closes the game; F11 or Alt+Enter switches full screen; F12 saves a screenshot\n"
    "  (PNG) in your pictures folder (xdg-user-dir PICTURES, else ~/Pictures).\n";

// Ends both help texts. Each path is given as its XDG variable first and then the fallback under
// the home directory, which applies when the variable is unset. The text is fixed: the environment
// of the running process is not looked up, and a change to where these files are kept has to be
// made here by hand as well.
const char kFiles[] =
    "Your records (best time and fewest flips of each level) are kept in\n"
    "$XDG_DATA_HOME/razezade/KQhighscore.dat (else ~/.local/share/razezade/), your settings in\n"
    "$XDG_CONFIG_HOME/razezade/settings.txt (else ~/.config/razezade/). Delete a file to reset\n"
    "it. Keys and gamepad buttons can be rebound there with lines such as 'key.start=Return,W'\n"
    "or 'pad.a=x'; 'man razezade' tells more. The game's help page always shows the default\n"
    "keys: your own bindings are those key. and pad. lines of settings.txt.\n";

}  // namespace

// Builds the text from fixed pieces in one order: synopsis, controls, options, the replay and test
// part when all is set, then the files. RunDesktop prints the result to stdout as it is, so line
// breaks and column alignment must already be in the strings.
std::string DesktopUsage(bool all) {
  std::string usage =
      "Usage: razezade [--fullscreen] [--scale N] [--mute] [--speak]\n"
      "\n"
      "Plays RazezAde, a puzzle game, in a window.\n"
      "\n";
  usage += kControls;
  // Nothing ties these lines to ParseDesktopOptions: an option added there stays unknown to
  // players until it is written here. The range for --scale repeats the parser's check, which
  // takes 1 and 16 and refuses 0 and 17.
  usage +=
      "\n"
      "Options:\n"
      "  --fullscreen         start full screen\n"
      "  --scale N            draw each pixel N x N (1 to 16, default 3); the window may be\n"
      "                       resized, and the picture keeps the largest whole scale that fits\n"
      "  --mute               play without sound\n"
      "  --speak              say the game through speech-dispatcher: the screen as it changes,\n"
      "                       the selector's cell after each move, the lights left after each\n"
      "                       flip; R reads the whole board (also 'speech=on' in settings.txt)\n"
      "  --help               show this text\n"
      "  --help-all           show every option, those for replays and tests too\n"
      "  --version            show the version\n";
  // The text for --help leaves this block out and --help-all includes it; the synopsis above is
  // the same for both and does not name these options.
  if (all) {
    usage +=
        "\n"
        "Options for replays and tests:\n"
        "  --record FILE        write the session's keys as a headless script, to replay with\n"
        "                       razezade --headless --script FILE\n"
        "  --root DIR           keep the game's files under DIR: the pack is read from, and the\n"
        "                       records kept in, DIR/Graph/\n"
        "  --display-layout X,Y report display pitches X and Y in bytes (default 2,352)\n"
        "  --headless ...       run without a window: 'razezade --headless --help' lists its options\n"
        "\n"
        "The pack is read from the installed share/razezade/Graph/ (in a build tree, from Graph/\n"
        "beside the executable). One copy runs per user: a lock and a socket in $XDG_RUNTIME_DIR\n"
        "(else /tmp/razezade-UID/); a second start brings the first copy forward.\n";
  }
  // Both paths arrive here after a single line break, so this one makes the blank line before
  // kFiles in either case.
  usage += "\n";
  usage += kFiles;
  return usage;
}

}  // namespace platform::sdl
