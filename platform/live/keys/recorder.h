// --record: the session's input as a headless script, so that `razezade --headless --script FILE`
// replays it. Frames are counted by display copies as the headless runner counts them: copy 1 is
// the black frame, copy 2 the loading frame (frame 0), copy k + 2 ends frame k; input that reaches
// the queue after copy c and before copy c + 1 is dispatched in copy c's present, so it belongs to
// frame c - 2 (frame 0 for anything earlier).
#pragma once

#include <cstdio>
#include <string>

#include "platform/disk/output_file.h"

namespace platform::live {

// The script's name for a key code of the default key list, or null.
const char* ScriptKeyName(short virtualKey);

class SessionRecorder {
 public:
  SessionRecorder() = default;
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // `where` names the device in the script's first line.
  bool Open(const std::string& path, std::string* error, const char* where = "on the desktop");
  bool IsOpen() const { return out_.Stream() != nullptr; }
  void Close();

  static int FrameForCopies(int completedCopies) {
    return completedCopies < 2 ? 0 : completedCopies - 2;
  }
  void Key(int completedCopies, bool down, short virtualKey);
  void Close(int completedCopies);  // the window was closed

 private:
  void Line(const std::string& text);
  disk::OutputFile out_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace platform::live
