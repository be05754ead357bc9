// Speech on the desktop: the game's words said through speech-dispatcher, for a player who cannot
// see the screen. libspeechd is loaded when speech is asked for (--speak, or "speech=on" in the
// settings), so a desktop without it builds, starts and plays as ever. The words are the game
// view's (platform/view/words.h), the same the browser's page announces.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/settings/settings_store.h"
#include "platform/view/game_view.h"
#include "platform/view/words.h"

namespace platform::sdl {

// The settings' "speech" line: on or off. Any other value is a fault, and the line is left out.
bool SpeechWanted(const std::vector<live::SettingLine>& settings,
                  std::vector<live::SettingsFault>* faults);

// The one sentence that says speech cannot be heard, why, and what to do.
std::string SpeechMissing(const std::string& why);

// One connection to speech-dispatcher. Words are handed to a thread of its own, so a slow or
// stuck speech server never holds a frame back; each cuts off what is still being said. Nor does
// one hold up the end: what was handed over is given a second to be said, and a connection still
// waiting on its server then is left to its thread, which owns everything it touches.
class Speech {
 public:
  Speech() = default;
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  // Loads libspeechd and connects where SPEECHD_ADDRESS says, else to the user's speech-dispatcher
  // (which libspeechd starts when it is installed and not running). False, with why, when it
  // cannot at once: no library, or no server. A connection that takes longer is made while the
  // game plays, its words waiting for it; if it fails, or has no answer within `mostWait`,
  // TakeFault says so once.
  bool Open(std::string* why, const char* library = "libspeechd.so.2",
            std::chrono::milliseconds mostWait = std::chrono::seconds(20));
  bool IsOpen() const { return line_ != nullptr; }
  void Say(const std::string& text);
  // Waits until every word handed over has reached speech-dispatcher (tests, and the end).
  void Flush();
  // Why speech stopped since the last look (no connection came, or the server went away); empty
  // while all is well.
  std::string TakeFault();

 private:
  struct Calls;
  struct Line;
  static void Run(const std::shared_ptr<Line>& line, const std::string& user);
  void Close();

  std::shared_ptr<Line> line_;
  std::thread thread_;
};

// The game spoken as it changes: after each display copy the game view is read, and what changed
// is said; a key the game leaves alone asks for the whole screen.
class SpokenGame {
 public:
  explicit SpokenGame(Speech* speech) : speech_(speech) {}
  // After a display copy, with its 1-based number: from the title on (copy 3), what changed.
  void FramePresented(int copies);
  void SayWholeScreen();

 private:
  Speech* speech_;
  view::Announcer announcer_;
  view::GameView last_{};
  bool read_ = false;
};

}  // namespace platform::sdl
