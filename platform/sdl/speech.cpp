#include "platform/sdl/speech.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace platform::sdl {

namespace {

// libspeechd's calls and values as its header declares them; the header is not needed to build.
using Connection = void;
enum ConnectionMode { kModeSingle = 0 };
enum Priority { kPriorityText = 3 };
using Open2 = Connection* (*)(const char* client, const char* connection, const char* user,
                              int mode, const void* address, int autospawn, char** error);
using SayCall = int (*)(Connection*, int priority, const char* text);
using CancelCall = int (*)(Connection*);
using CloseCall = void (*)(Connection*);

// Words queued beyond this while the server lags are dropped, the oldest first: each new one
// would cut them off anyway.
constexpr size_t kMostWaiting = 16;

// libspeechd waits for its server's every answer without end: at the end, this long for what is
// still being said, and a server that has not answered by then is no longer waited for.
constexpr std::chrono::seconds kMostWaitAtEnd{1};
// At the start, this long for the connection's answer before the game starts without it: a missing
// server is refused at once, and is said before the title. Past it the words wait for the
// connection, which libspeechd may have to start the server for, up to the most Open is given.
constexpr std::chrono::milliseconds kQuickAnswer{500};

}  // namespace

struct Speech::Calls {
  Open2 open2;
  SayCall say;
  CancelCall cancel;
  CloseCall close;
};

// What the speaking thread shares with the game; the thread holds it too, so a thread left
// waiting on its server at the end touches nothing that is gone.
struct Speech::Line {
  const Calls* calls = nullptr;
  void* connection = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable drained;
  std::deque<std::string> queue;
  bool opening = true;  // the connection is being made
  bool started = false;  // Open has returned, so how the opening ends is said as a fault
  std::chrono::steady_clock::time_point answerBy;  // for the connection's answer
  std::string openError;
  bool busy = false;
  bool stopping = false;
  bool ended = false;  // the thread is done and the connection closed
  std::string fault;
};

bool SpeechWanted(const std::vector<live::SettingLine>& settings,
                  std::vector<live::SettingsFault>* faults) {
  bool wanted = false;
  for (const live::SettingLine& line : settings) {
    if (line.key != "speech") {
      continue;
    }
    if (line.value == "on" || line.value == "off") {
      wanted = line.value == "on";
    } else {
      faults->push_back(
          {line.line, "'speech=" + line.value + "': speech is either on or off"});
    }
  }
  return wanted;
}

Speech::~Speech() { Close(); }

std::string SpeechMissing(const std::string& why) {
  return "speech was asked for, but " + why +
         "; playing without speech. Install speech-dispatcher (Debian: speech-dispatcher and "
         "libspeechd2), or leave --speak and speech=on out";
}

bool Speech::Open(std::string* why, const char* library, std::chrono::milliseconds mostWait) {
  Close();
  static Calls calls{};
  // The library stays loaded once opened: its own threads may outlive a connection.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *why = std::string(library) + " cannot be loaded (is libspeechd installed?): " + dlerror();
    return false;
  }
  calls.open2 = reinterpret_cast<Open2>(dlsym(handle, "spd_open2"));
  calls.say = reinterpret_cast<SayCall>(dlsym(handle, "spd_say"));
  calls.cancel = reinterpret_cast<CancelCall>(dlsym(handle, "spd_cancel"));
  calls.close = reinterpret_cast<CloseCall>(dlsym(handle, "spd_close"));
  if (calls.open2 == nullptr || calls.say == nullptr || calls.cancel == nullptr ||
      calls.close == nullptr) {
    *why = std::string(library) + " lacks one of spd_open2, spd_say, spd_cancel and spd_close";
    return false;
  }
  const char* user = std::getenv("USER");
  // Connected from the speaking thread: a server that takes the connection and never answers
  // would otherwise keep the game from starting at all.
  auto line = std::make_shared<Line>();
  line->calls = &calls;
  line->answerBy = std::chrono::steady_clock::now() + mostWait;
  std::thread thread(
      [line, name = std::string(user != nullptr ? user : "player")] { Run(line, name); });
  std::unique_lock<std::mutex> lock(line->mutex);
  if (!line->drained.wait_for(lock, std::min(kQuickAnswer, mostWait),
                              [&line] { return !line->opening; })) {
    // Still connecting: the game starts, its words wait, and TakeFault says how it ends.
    line->started = true;
    lock.unlock();
    line_ = std::move(line);
    thread_ = std::move(thread);
    return true;
  }
  const bool opened = line->connection != nullptr;
  const std::string error = line->openError;
  lock.unlock();
  if (!opened) {
    thread.join();
    *why = "speech-dispatcher cannot be reached" + (error.empty() ? "" : ": " + error);
    return false;
  }
  line_ = std::move(line);
  thread_ = std::move(thread);
  return true;
}

void Speech::Close() {
  if (line_ == nullptr) {
    return;
  }
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(line_->mutex);
    line_->stopping = true;
    line_->wake.notify_all();
    ended = line_->drained.wait_for(lock, kMostWaitAtEnd, [this] { return line_->ended; });
  }
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();  // it closes the connection itself, should its server ever answer
  }
  line_.reset();
}

void Speech::Say(const std::string& text) {
  if (line_ == nullptr || text.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(line_->mutex);
    if (line_->ended || line_->stopping) {
      return;  // no connection came, or it is given up: nobody would hear it
    }
    line_->queue.push_back(text);
    while (line_->queue.size() > kMostWaiting) {
      line_->queue.pop_front();
    }
  }
  line_->wake.notify_all();
}

void Speech::Flush() {
  if (line_ == nullptr) {
    return;
  }
  std::unique_lock<std::mutex> lock(line_->mutex);
  line_->drained.wait(lock,
                      [this] { return (line_->queue.empty() && !line_->busy) || line_->ended; });
}

std::string Speech::TakeFault() {
  std::string fault;
  if (line_ != nullptr) {
    std::lock_guard<std::mutex> lock(line_->mutex);
    if (line_->opening && !line_->stopping && std::chrono::steady_clock::now() >= line_->answerBy) {
      line_->stopping = true;  // the thread hangs up itself, should the server ever answer
      line_->queue.clear();
      line_->fault = SpeechMissing("speech-dispatcher did not answer");
    }
    fault.swap(line_->fault);
  }
  return fault;
}

void Speech::Run(const std::shared_ptr<Line>& line, const std::string& user) {
  char* error = nullptr;
  Connection* connection =
      line->calls->open2("razezade", "main", user.c_str(), kModeSingle, nullptr, 1, &error);
  std::unique_lock<std::mutex> lock(line->mutex);
  line->connection = connection;
  if (connection == nullptr && error != nullptr) {
    line->openError = error;
  }
  std::free(error);
  line->opening = false;
  if (connection == nullptr) {
    if (line->started && !line->stopping) {
      line->fault = SpeechMissing("speech-dispatcher cannot be reached" +
                                  (line->openError.empty() ? "" : ": " + line->openError));
    }
    line->queue.clear();
    line->ended = true;
    line->drained.notify_all();
    return;
  }
  line->drained.notify_all();
  bool broken = false;
  for (;;) {
    line->wake.wait(lock, [&line] { return line->stopping || !line->queue.empty(); });
    if (line->queue.empty()) {
      break;  // stopping, with everything said
    }
    std::string text = std::move(line->queue.front());
    line->queue.pop_front();
    line->busy = true;
    lock.unlock();
    // Each word cuts off what is still being said: the player hears the game as it is now.
    const bool said =
        broken || (line->calls->cancel(line->connection) == 0 &&
                   line->calls->say(line->connection, kPriorityText, text.c_str()) >= 0);
    lock.lock();
    line->busy = false;
    if (!said && !broken) {
      broken = true;  // a connection that failed once is left alone from then on
      line->fault = "speech-dispatcher stopped answering; playing on without speech";
    }
    if (line->queue.empty()) {
      line->drained.notify_all();
    }
  }
  lock.unlock();
  line->calls->close(line->connection);
  lock.lock();
  line->ended = true;
  line->drained.notify_all();
}

void SpokenGame::FramePresented(int copies) {
  // Copies 1 and 2 are the black and the loading frame; the title is the first to say.
  if (!speech_->IsOpen() || copies < 3) {
    return;
  }
  const view::GameView now = view::ReadGameView();
  if (read_ && now == last_) {
    return;
  }
  read_ = true;
  last_ = now;
  speech_->Say(announcer_.Next(now));
}

void SpokenGame::SayWholeScreen() {
  if (speech_->IsOpen()) {
    speech_->Say(view::WholeScreenWords(view::ReadGameView()));
  }
}

}  // namespace platform::sdl
