#include "platform/sdl/speech.h"

#include <dlfcn.h>

#include <cstdlib>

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

}  // namespace

struct Speech::Calls {
  Open2 open2;
  SayCall say;
  CancelCall cancel;
  CloseCall close;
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

bool Speech::Open(std::string* why, const char* library) {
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
  char* error = nullptr;
  const char* user = std::getenv("USER");
  Connection* connection = calls.open2("razezade", "main", user != nullptr ? user : "player",
                                       kModeSingle, nullptr, 1, &error);
  if (connection == nullptr) {
    *why = "speech-dispatcher cannot be reached";
    if (error != nullptr) {
      *why += std::string(": ") + error;
      std::free(error);
    }
    return false;
  }
  std::free(error);
  calls_ = &calls;
  connection_ = connection;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Speech::Close() {
  if (connection_ == nullptr) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  calls_->close(connection_);
  connection_ = nullptr;
}

void Speech::Say(const std::string& text) {
  if (connection_ == nullptr || text.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(text);
    while (queue_.size() > kMostWaiting) {
      queue_.pop_front();
    }
  }
  wake_.notify_all();
}

void Speech::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  drained_.wait(lock, [this] { return connection_ == nullptr || (queue_.empty() && !busy_); });
}

std::string Speech::TakeFault() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string fault;
  fault.swap(fault_);
  return fault;
}

void Speech::Run() {
  bool broken = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      break;  // stopping, with everything said
    }
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    // Each word cuts off what is still being said: the player hears the game as it is now.
    const bool said = broken || (calls_->cancel(connection_) == 0 &&
                                 calls_->say(connection_, kPriorityText, text.c_str()) >= 0);
    lock.lock();
    busy_ = false;
    if (!said && !broken) {
      broken = true;  // a connection that failed once is left alone from then on
      fault_ = "speech-dispatcher stopped answering; playing on without speech";
    }
    if (queue_.empty()) {
      drained_.notify_all();
    }
  }
  drained_.notify_all();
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
