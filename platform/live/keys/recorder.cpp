#include "platform/live/keys/recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/device.h"

namespace platform::live {

const char* ScriptKeyName(short virtualKey) {
  switch (virtualKey) {
    case kVkUp: return "up";
    case kVkDown: return "down";
    case kVkLeft: return "left";
    case kVkRight: return "right";
    case kVkA: return "a";
    case kVkB: return "b";
    case kVkStart: return "start";
    default: return nullptr;
  }
}

SessionRecorder::~SessionRecorder() { Close(); }

bool SessionRecorder::Open(const std::string& path, std::string* error, const char* where) {
  Close();
  // Put in place as soon as it starts (over a regular file only; a FIFO or a device is written as
  // a stream), and written on where it stands, so a session that ends badly still leaves what it
  // recorded under its own name.
  if (!out_.Open(path, disk::OutputStreams::Allowed, error)) {
    return false;
  }
  path_ = path;
  failed_ = false;
  Line(std::string("# RazezAde session recorded ") + where + "; replay with razezade --headless --script");
  if (!failed_ && !out_.Publish(error)) {
    return false;
  }
  return true;
}

void SessionRecorder::Close() {
  if (out_.Stream() != nullptr) {
    std::string why;
    if (!out_.Commit(&why) && !failed_) {
      std::fprintf(stderr, "razezade: cannot finish the recording: %s\n", why.c_str());
    }
  }
}

void SessionRecorder::Line(const std::string& text) {
  std::FILE* file = out_.Stream();
  if (file == nullptr) {
    return;
  }
  // Flushed at once, so a session that ends badly still leaves what it recorded.
  if ((std::fputs(text.c_str(), file) < 0 || std::fputc('\n', file) < 0 || std::fflush(file) != 0) &&
      !failed_) {
    failed_ = true;
    std::fprintf(stderr, "razezade: cannot write the recording %s: %s\n", path_.c_str(),
                 std::strerror(errno));
  }
}

void SessionRecorder::Key(int completedCopies, bool down, short virtualKey) {
  const char* name = ScriptKeyName(virtualKey);
  if (name == nullptr) {
    return;
  }
  Line(std::to_string(FrameForCopies(completedCopies)) + (down ? " down " : " up ") + name);
}

void SessionRecorder::Close(int completedCopies) {
  Line(std::to_string(FrameForCopies(completedCopies)) + " close");
}

}  // namespace platform::live
