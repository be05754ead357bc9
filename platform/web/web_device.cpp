#include "platform/web/web_device.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <emscripten/stack.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/disk/rgb565.h"
#include "platform/host_interface.h"
#include "platform/live/sound/wave.h"
#include "platform/view/game_view.h"
#include "platform/view/screen_text.h"

// clang-format off
// The page's side (platform/web/site/glue.js) keeps its helpers in Module.page.
EM_JS(void, rz_page_present, (const uint8_t* rgba, int width, int height), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// With the copy's time on the game's clock: frames run late after a sleep carry their own time.
EM_JS(void, rz_page_copied, (int copies, double at), { Module.page.copied(copies, at); });
// The screen's words, what changed of them, and whether the game's help screen shows.
EM_JS(void, rz_page_describe, (const char* label, const char* live, int help), {
  Module.page.describe(UTF8ToString(label), UTF8ToString(live), help !== 0);
});
// The board for the page's grid: 64 cells row by row ('1' on), their names a line each, the
// selector's cell (while it rests), whether the play screen shows, and whether a tap's keys are
// still being played.
EM_JS(void, rz_page_board, (int shown, const char* cells, const char* names, int column, int row,
                            int moving, int planning), {
  Module.page.board(shown !== 0, UTF8ToString(cells), UTF8ToString(names).split(String.fromCharCode(10)), column, row,
                    moving !== 0, planning !== 0);
});
// The level list for the page's listbox: each level offered, a line each, and the chosen one.
EM_JS(void, rz_page_levels, (int shown, const char* names, int chosen), {
  Module.page.levels(shown !== 0, UTF8ToString(names).split(String.fromCharCode(10)), chosen);
});
EM_JS(void, rz_page_announce, (const char* text), { Module.page.announce(UTF8ToString(text)); });
// The board cell the page's focus is on, as row * 8 + column, or -1.
EM_JS(int, rz_page_focused_cell, (), { return Module.page.focusedCell(); });
EM_JS(void, rz_page_play, (const uint8_t* samples, int bytes, int channels, int rate, int bits), {
  Module.page.play(HEAPU8.subarray(samples, samples + bytes), channels, rate, bits);
});
EM_JS(void, rz_page_stop, (), { Module.page.stop(); });
EM_JS(void, rz_page_sync, (), { Module.page.sync(); });
// Whether a page control (the update's buttons, Play again, any form field) has the focus: its
// keys are its own.
EM_JS(int, rz_page_control_focused, (), {
  const focused = document.activeElement;
  return focused !== null && focused.matches('button, input, select, textarea') ? 1 : 0;
});
EM_JS(void, rz_page_warn, (const char* text), { Module.page.warn(UTF8ToString(text)); });
// Whether the page's address asks for no probes (?probes=off): tests and the bench compare.
EM_JS(int, rz_page_probes_off, (), {
  return new URLSearchParams(location.search).get('probes') === 'off' ? 1 : 0;
});
// Web Locks: 1 when this page now holds the lock, 2 when another page holds it, 0 when the
// browser has no locks (the page then plays as the only copy it can know of).
EM_ASYNC_JS(int, rz_page_lock, (const char* name, int id), {
  return await Module.page.lock(UTF8ToString(name), id);
});
EM_JS(void, rz_page_unlock, (int id), { Module.page.unlock(id); });
EM_ASYNC_JS(int, rz_page_lock_held, (const char* name), {
  return await Module.page.lockHeld(UTF8ToString(name));
});
// clang-format on

// The page's rests and the probe (web_library.js). A rest waits until `until` on the page's clock
// (performance.now(), which emscripten_get_now reads); with `probe`, the page first runs the probe
// and then waits until the change it found, or until input: the answer is how many milliseconds
// after `until` the change comes. A probe ends in rz_probe_end, which never returns: the page puts
// the game back as it was when the probe began.
extern "C" int rz_page_rest(double until, int probe);
extern "C" void rz_probe_end(int aheadMilliseconds);
extern "C" void rz_page_input();

namespace platform::web {

namespace {

WebDevice* running = nullptr;

constexpr int kWidth = live::kScreenWidth;
constexpr int kHeight = live::kScreenHeight;

// The keyboard's keys by their physical code, as the desktop maps them: arrows, A, B, Enter, the
// keypad's Enter and Space (both Start). The index is the key's source. Escape, which closes the
// desktop's window, stays the browser's here: on a page it leaves full screen or a menu and is
// pressed by reflex; the game ends from its title, as on the handheld.
struct HostKey {
  const char* code;
  short virtualKey;
};
constexpr HostKey kHostKeys[] = {
    {"ArrowUp", kVkUp},  {"ArrowDown", kVkDown}, {"ArrowLeft", kVkLeft}, {"ArrowRight", kVkRight},
    {"KeyA", kVkA},      {"KeyB", kVkB},         {"Enter", kVkStart},    {"NumpadEnter", kVkStart},
    {"Space", kVkStart},
};

EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* event, void* /*user*/) {
  if (running == nullptr) {
    return EM_FALSE;
  }
  bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
  if (event->ctrlKey || event->altKey || event->metaKey) {
    return EM_FALSE;  // the browser's own shortcuts stay the browser's
  }
  // R, which the game leaves alone, reads the whole screen out.
  if (std::strcmp(event->code, "KeyR") == 0) {
    if (down && !event->repeat && rz_page_control_focused() == 0) {
      running->ReadScreen();
    }
    return EM_FALSE;
  }
  for (size_t i = 0; i < sizeof kHostKeys / sizeof kHostKeys[0]; ++i) {
    if (std::strcmp(event->code, kHostKeys[i].code) == 0) {
      // Start on a focused cell of the page's grid other than the selector's is a tap on it.
      if (kHostKeys[i].virtualKey == kVkStart && down) {
        const int cell = rz_page_focused_cell();
        if (cell >= 0) {
          if (!event->repeat) {
            running->QueueScreenTouch({ScreenTouch::Kind::Cell, cell % 8, cell / 8});
          }
          return EM_TRUE;
        }
      }
      bool control = rz_page_control_focused() != 0;
      // A key-up still lets go of a key the game holds (focus may have moved since its key-down).
      if (!control || !down) {
        // Key repeat comes as further key-downs, as the device sends them.
        running->Queue(WebDevice::KeyboardSource(static_cast<int>(i)), kHostKeys[i].virtualKey,
                       down);
      }
      return control ? EM_FALSE : EM_TRUE;  // no scrolling by arrows or Space
    }
  }
  return EM_FALSE;
}

// A page that loses the focus hears no key-up for what is held then: the game gets them now.
EM_BOOL OnBlur(int /*eventType*/, const EmscriptenFocusEvent* /*event*/, void* /*user*/) {
  if (running != nullptr) {
    running->QueueReleaseAll();
  }
  return EM_FALSE;
}

EM_BOOL OnVisibility(int /*eventType*/, const EmscriptenVisibilityChangeEvent* event,
                     void* /*user*/) {
  if (running == nullptr) {
    return EM_FALSE;
  }
  running->PageHidden(event->hidden != 0);
  if (event->hidden) {
    running->QueueReleaseAll();
  }
  return EM_FALSE;
}

EM_BOOL OnGamepad(int eventType, const EmscriptenGamepadEvent* /*event*/, void* /*user*/) {
  if (running != nullptr && eventType == EMSCRIPTEN_EVENT_GAMEPADCONNECTED) {
    running->GamepadConnected();
  }
  return EM_TRUE;
}

// The standard gamepad mapping: A, B, Start and the D-pad.
struct PadButton {
  int index;
  short virtualKey;
};
constexpr PadButton kPadButtons[] = {
    {0, kVkA}, {1, kVkB}, {9, kVkStart}, {12, kVkUp}, {13, kVkDown}, {14, kVkLeft}, {15, kVkRight},
};

}  // namespace

WebDevice* RunningDevice() { return running; }

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
// Rests shorter than this (the clock's millisecond rests) are never worth a probe.
constexpr int64_t kShortestProbedRest = 2 * kNanosPerMilli;

// The pictures compared eight bytes at a time: the C library's byte loop was most of a frame's
// cost in the browser when nothing changes.
bool SamePicture(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  const auto* left = reinterpret_cast<const unsigned char*>(a.data());
  const auto* right = reinterpret_cast<const unsigned char*>(b.data());
  const size_t bytes = a.size() * sizeof(uint16_t);
  size_t at = 0;
  for (; at + 8 <= bytes; at += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, left + at, 8);
    std::memcpy(&y, right + at, 8);
    if (x != y) {
      return false;
    }
  }
  return std::memcmp(left + at, right + at, bytes - at) == 0;
}

int64_t PageNow() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
double PageMillis(int64_t nanos) { return static_cast<double>(nanos) / 1e6; }

}  // namespace

WebDevice::WebDevice()
    : shown_(live::kScreenPixels, 0),
      rgba_(static_cast<size_t>(live::kScreenPixels) * 4, 255),
      // The page's clock, performance.now(), in nanoseconds; a rest is one wait on the page.
      clock_([this] { return Now(); }, [this](int64_t until) { Rest(until); }),
      router_([this](bool down, short virtualKey) { EmitKey(down, virtualKey); }),
      settings_(kSettingsPath) {
  running = this;
}

WebDevice::~WebDevice() {
  recorder_.Close();
  if (running == this) {
    running = nullptr;
  }
}

void WebDevice::Start() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnBlur);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, OnVisibility);
  emscripten_set_gamepadconnected_callback(this, EM_TRUE, OnGamepad);
  probesAllowed_ = rz_page_probes_off() == 0;
  std::string error;
  if (!recorder_.Open(kSessionScriptPath, &error, "in the browser")) {
    rz_page_warn(("cannot record the session: " + error).c_str());
  }
}

// Once the game has ended the keys are the page's again: Enter on "Play again" presses it.
void WebDevice::Stop() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

void WebDevice::Queue(int64_t source, short virtualKey, bool down) {
  pending_.push_back({source, virtualKey, down, false, PageNow()});
  InputCame();
}

void WebDevice::QueueReleaseAll() {
  pending_.push_back({0, 0, false, true, PageNow()});
  InputCame();
}

void WebDevice::QueueScreenTouch(ScreenTouch touch) {
  touch.at = PageNow();
  screenTouches_.push_back(touch);
  InputCame();
}

void WebDevice::GamepadConnected() {
  gamepadsSeen_ = true;
  InputCame();
}

// Input ends a sleep that a probe allowed: the frames due by now are run, then the next on time.
void WebDevice::InputCame() {
  framesSinceInput_ = 0;
  rz_page_input();
}

// ---- clock --------------------------------------------------------------------------------------

// The shared live clock rests until the next frame may begin, in one wait on the page.
DWORD WebDevice::TickCount() { return clock_.Read(); }

void WebDevice::SleepFor(DWORD milliseconds) {
  Rest(Now() + static_cast<int64_t>(milliseconds) * kNanosPerMilli);
}

int64_t WebDevice::Now() { return probing_ ? virtualNow_ : PageNow(); }

void WebDevice::Rest(int64_t until) {
  if (probing_) {
    RestProbing(until);
    return;
  }
  if (until - PageNow() < kShortestProbedRest || !MayProbe()) {
    rz_page_rest(PageMillis(until), 0);
    return;
  }
  probeStart_ = until;
  ++probes_;
  const int ahead = rz_page_rest(PageMillis(until), 1);
  if (probing_) {
    return;  // the probe itself, resumed on the copy: its clock starts at the rest's end
  }
  if (PageNow() < until) {
    // Input before the next frame was due: that frame goes on time, as without a probe.
    rz_page_rest(PageMillis(until), 0);
  }
  // The frames slept through change nothing: the clock hands them out at once on waking, each
  // on its grid moment, up to the changed one.
  clock_.ExcuseUntil(until + int64_t{ahead} * kNanosPerMilli);
  foreseenUntil_ = until + int64_t{ahead} * kNanosPerMilli;
}

// The probe's clock moves to each rest's end at once; the probe ends at the first rest after a
// change, or once it has run the horizon's length.
void WebDevice::RestProbing(int64_t until) {
  if (changed_) {
    rz_probe_end(static_cast<int>((changeAt_ - probeStart_) / kNanosPerMilli));
    return;
  }
  virtualNow_ = std::max(virtualNow_, until);
  if (virtualNow_ - probeStart_ >= kProbeHorizonNanos) {
    rz_probe_end(static_cast<int>((virtualNow_ - probeStart_) / kNanosPerMilli));
  }
}

// Only a game left alone is probed: no input waiting or being played, none for a while, the last
// frame unchanged. A gamepad is polled every frame, and a hidden page keeps the browser's pace.
bool WebDevice::MayProbe() {
  return probesAllowed_ && !pageHidden_ && !gamepadsSeen_ && pending_.empty() &&
         screenTouches_.empty() && !touchPlan_.Busy() && quietFrames_ > 0 &&
         framesSinceInput_ >= kQuietFramesAfterInput && display_.Copies() >= 3;
}

void WebDevice::BeginProbe() {
  probing_ = true;
  changed_ = false;
  virtualNow_ = probeStart_;
}

void WebDevice::NoteChange() {
  if (probing_ && !changed_) {
    changed_ = true;
    changeAt_ = virtualNow_;
  }
}

void WebDevice::EndProbe() {
  NoteChange();
  RestProbing(virtualNow_);
}

// ---- files --------------------------------------------------------------------------------------

std::string WebDevice::FileSystemRoot() { return std::string(); }

std::u16string WebDevice::ModulePath() { return u"\\razezade.exe"; }

bool WebDevice::BeforeFileCall(const char* operation) {
  if (probing_) {
    NoteChange();
    return true;  // the page's files stay as they are: the call fails in the copy only
  }
  // Anything that changes a file is kept in IndexedDB once the frame's messages are pumped.
  if (std::strcmp(operation, "write") == 0 || std::strcmp(operation, "move") == 0 ||
      std::strcmp(operation, "delete") == 0) {
    filesChanged_ = true;
  }
  return false;
}

// ---- display ------------------------------------------------------------------------------------

bool WebDevice::OpenDisplay(HWND /*window*/) {
  NoteChange();
  display_.Open();
  return true;
}

DisplayMemory WebDevice::Display() { return display_.Describe(); }

void* WebDevice::BeginDraw() { return display_.Begin(); }

void WebDevice::EndDraw() {
  // A frame the probe foresaw unchanged, run on waking behind its moment, shows nothing new: it
  // is neither gathered nor compared.
  const bool foreseen = !probing_ && clock_.FrameMoment() < foreseenUntil_;
  if (!(foreseen ? display_.EndUngathered() : display_.End())) {
    return;
  }
  router_.FramePresented();
  clock_.CopyEnded();
  if (foreseen) {
    ++quietFrames_;
    ++framesSinceInput_;
    rz_page_copied(display_.Copies(), PageMillis(clock_.FrameMoment()));
    return;
  }
  const bool changed = !anyShown_ || !SamePicture(display_.Picture(), shown_);
  if (probing_) {
    if (changed || (viewDescribed_ && !(view::ReadGameView() == lastView_))) {
      NoteChange();
    }
    return;
  }
  quietFrames_ = changed || changedSinceCopy_ ? 0 : quietFrames_ + 1;
  changedSinceCopy_ = false;
  ++framesSinceInput_;
  if (changed) {
    Present();
  }
  rz_page_copied(display_.Copies(), PageMillis(clock_.FrameMoment()));
  // Copies 1 and 2 are the black and the loading frame; from the title on, the screen in words.
  if (display_.Copies() >= 3) {
    Describe();
  }
}

// The page hears of the words only when they change: at most once a second in play, when the
// clock moves. Most frames change nothing of what the words are made from, and make none.
void WebDevice::Describe() {
  const view::GameView now = view::ReadGameView();
  if (viewDescribed_ && now == lastView_) {
    return;
  }
  const bool first = !viewDescribed_;
  const view::GameView before = lastView_;
  lastView_ = now;
  viewDescribed_ = true;
  ShowBoard(now, before, first);
  ShowLevels(now, before, first);
  view::ScreenText text = view::DescribeScreen(now);
  // While a tap's keys are still being played, the steps on the way (each row of the list, each
  // cell the selector passes) are not announced: the player hears where the tap ends.
  std::string live = announcer_.Next(now);
  if (touchPlan_.Busy()) {
    live.clear();
  }
  if (text.label == said_.label && live.empty()) {
    return;
  }
  said_ = std::move(text);
  rz_page_describe(said_.label.c_str(), live.c_str(), now.screen == view::Shown::Help ? 1 : 0);
}

namespace {

bool SameBoard(const view::GameView& a, const view::GameView& b) {
  for (int row = 0; row < view::kBoardSide; ++row) {
    for (int column = 0; column < view::kBoardSide; ++column) {
      if (a.lit[row][column] != b.lit[row][column]) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void WebDevice::ShowBoard(const view::GameView& now, const view::GameView& before, bool first) {
  const bool shown = now.screen == view::Shown::Play;
  if (!first && shown == (before.screen == view::Shown::Play) && SameBoard(now, before) &&
      now.selectorColumn == before.selectorColumn && now.selectorRow == before.selectorRow &&
      now.selectorMoving == before.selectorMoving) {
    return;
  }
  std::string cells;
  std::string names;
  for (int row = 0; row < view::kBoardSide; ++row) {
    for (int column = 0; column < view::kBoardSide; ++column) {
      cells += now.lit[row][column] ? '1' : '0';
      names += (names.empty() ? "" : "\n") + view::CellWords(now, column, row);
    }
  }
  rz_page_board(shown ? 1 : 0, cells.c_str(), names.c_str(), now.selectorColumn, now.selectorRow,
                now.selectorMoving ? 1 : 0, touchPlan_.Busy() ? 1 : 0);
}

void WebDevice::ShowLevels(const view::GameView& now, const view::GameView& before, bool first) {
  const bool shown = now.screen == view::Shown::LevelSelect;
  bool same = !first && shown == (before.screen == view::Shown::LevelSelect) &&
              now.chosenLevel == before.chosenLevel && now.levelsShown == before.levelsShown;
  for (int level = 0; same && level < view::kMostLevels; ++level) {
    same = now.records[level] == before.records[level];
  }
  if (same) {
    return;
  }
  std::string names;
  for (int level = 0; level < now.levelsShown && level < view::kMostLevels; ++level) {
    names += (level == 0 ? "" : "\n") + view::LevelWords(now, level);
  }
  rz_page_levels(shown ? 1 : 0, names.c_str(), now.chosenLevel);
}

void WebDevice::ReadScreen() {
  if (display_.Copies() >= 3) {
    rz_page_announce(view::WholeScreenWords(view::ReadGameView()).c_str());
  }
}

// Each channel widened by repeating its top bits, as the headless screenshots are.
void WebDevice::Present() {
  shown_ = display_.Picture();
  anyShown_ = true;
  uint8_t* out = rgba_.data();
  for (uint16_t pixel : shown_) {
    const disk::Rgb8 colour = disk::WidenRgb565(pixel);
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out += 4;
  }
  rz_page_present(rgba_.data(), kWidth, kHeight);
}

void WebDevice::CloseDisplay() {
  NoteChange();
  display_.Close();
}

// ---- events -------------------------------------------------------------------------------------

void WebDevice::EmitKey(bool down, short virtualKey) {
  if (probing_) {
    NoteChange();  // a held-back key-up: the game hears of the player
    return;
  }
  changedSinceCopy_ = true;
  foreseenUntil_ = INT64_MIN;  // the game hears of the player: what was foreseen is gone
  if (MainWindow() == nullptr) {
    return;
  }
  QueueInputMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), 0);
  recorder_.Key(display_.Copies(), down, virtualKey);
}

// Asking the browser for its gamepads costs the page and the browser alike: only once a pad has
// announced itself, and once a frame.
void WebDevice::PollGamepads() {
  if (probing_ || !gamepadsSeen_ || polledAtCopy_ == display_.Copies()) {
    return;
  }
  polledAtCopy_ = display_.Copies();
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
    return;  // no Gamepad API
  }
  int count = emscripten_get_num_gamepads();
  for (int index = 0; index < count; ++index) {
    EmscriptenGamepadEvent state;
    bool connected = emscripten_get_gamepad_status(index, &state) == EMSCRIPTEN_RESULT_SUCCESS &&
                     state.connected && std::strcmp(state.mapping, "standard") == 0;
    if (!connected) {
      if (pads_.erase(index) != 0) {
        router_.ReleaseSource(live::KeyRouter::ControllerSource(index, 0),
                              live::KeyRouter::kControllerMask);
      }
      continue;
    }
    PadState& pad = pads_[index];
    for (const PadButton& button : kPadButtons) {
      bool pressed = button.index < state.numButtons && state.digitalButton[button.index];
      if (pressed == pad.buttons[button.index]) {
        continue;
      }
      pad.buttons[button.index] = pressed;
      int64_t source = live::KeyRouter::ControllerSource(index, 1 + button.index);
      if (pressed) {
        router_.Down(source, button.virtualKey);
      } else {
        router_.Up(source, button.virtualKey);
      }
    }
    for (int axis = 0; axis < 2 && axis < state.numAxes; ++axis) {
      bool horizontal = axis == 0;
      int value = static_cast<int>(state.axis[axis] * 32767.0);
      (horizontal ? pad.x : pad.y).Update(value, [&](int direction, bool down) {
        short key =
            horizontal ? (direction < 0 ? kVkLeft : kVkRight) : (direction < 0 ? kVkUp : kVkDown);
        int64_t source =
            live::KeyRouter::ControllerSource(index, 0x100 + axis * 2 + (direction > 0 ? 1 : 0));
        if (down) {
          router_.Down(source, key);
        } else {
          router_.Up(source, key);
        }
      });
    }
  }
}

void WebDevice::PumpEvents() {
  if (probing_) {
    return;  // no input comes inside a probe, and nothing is stored
  }
  // Frames run late, after a sleep, see only the input that came before their moment.
  std::vector<PendingKey> keys;
  if (!pending_.empty()) {
    const int64_t now = clock_.Started() ? clock_.PresentMoment() : PageNow();
    auto due = std::find_if(pending_.begin(), pending_.end(),
                            [now](const PendingKey& key) { return key.at > now; });
    keys.assign(pending_.begin(), due);
    pending_.erase(pending_.begin(), due);
  }
  for (const PendingKey& key : keys) {
    if (key.releaseAll) {
      router_.ReleaseSource(KeyboardSource(0), kHostSourceMask);
      router_.ReleaseSource(TouchSource(0), kHostSourceMask);
    } else if (key.down) {
      router_.Down(key.source, key.virtualKey);
    } else {
      router_.Up(key.source, key.virtualKey);
    }
  }
  PollGamepads();
  PlayScreenTouches();
  if (filesChanged_) {
    filesChanged_ = false;
    rz_page_sync();
  }
}

// The plan reads the game view between frames, once a frame, and taps its keys through the
// router, which holds each key-up back until a frame has seen its key-down.
void WebDevice::PlayScreenTouches() {
  if (screenTouches_.empty() && !touchPlan_.Busy()) {
    return;
  }
  const int64_t now = clock_.Started() ? clock_.PresentMoment() : PageNow();
  auto due = std::find_if(screenTouches_.begin(), screenTouches_.end(),
                          [now](const ScreenTouch& touch) { return touch.at > now; });
  const std::vector<ScreenTouch> touches(screenTouches_.begin(), due);
  screenTouches_.erase(screenTouches_.begin(), due);
  const view::GameView state = view::ReadGameView();
  for (const ScreenTouch& touch : touches) {
    if (touch.kind == ScreenTouch::Kind::Tap) {
      touchPlan_.Tap(state, touch.x, touch.y);
    } else if (touch.kind == ScreenTouch::Kind::Cell) {
      touchPlan_.TapCell(state, touch.x, touch.y);
    } else if (touch.kind == ScreenTouch::Kind::Level) {
      touchPlan_.TapLevel(state, touch.x);
    } else {
      static const view::PlanKey kArrows[] = {view::PlanKey::Up, view::PlanKey::Down,
                                              view::PlanKey::Left, view::PlanKey::Right};
      touchPlan_.Swipe(kArrows[touch.x]);
    }
  }
  if (plannedAtCopy_ == display_.Copies()) {
    return;
  }
  plannedAtCopy_ = display_.Copies();
  short key = 0;
  switch (touchPlan_.Next(state, display_.Copies())) {
    case view::PlanKey::None:
      return;
    case view::PlanKey::Up:
      key = kVkUp;
      break;
    case view::PlanKey::Down:
      key = kVkDown;
      break;
    case view::PlanKey::Left:
      key = kVkLeft;
      break;
    case view::PlanKey::Right:
      key = kVkRight;
      break;
    case view::PlanKey::B:
      key = kVkB;
      break;
    case view::PlanKey::Start:
      key = kVkStart;
      break;
  }
  router_.Down(kScreenTouchSource, key);
  router_.Up(kScreenTouchSource, key);
}

void WebDevice::WaitForEvents() { SleepFor(10); }

// ---- sound --------------------------------------------------------------------------------------

void WebDevice::PlayWave(const uint8_t* wavImage) {
  if (probing_) {
    NoteChange();
    return;
  }
  live::WaveClip clip;
  std::string error;
  // The game has checked the header's sizes against its block; the parser keeps within them.
  if (!live::ParseWave(wavImage, SIZE_MAX, &clip, &error)) {
    rz_page_stop();  // the clip before it is cut off all the same
    rz_page_warn(("a sound cannot be played: " + error).c_str());
    return;
  }
  rz_page_play(clip.samples, static_cast<int>(clip.bytes), clip.channels, clip.sampleRate,
               clip.bitsPerSample);
}

void WebDevice::StopSound() {
  if (probing_) {
    NoteChange();
    return;
  }
  rz_page_stop();
}

// ---- settings -----------------------------------------------------------------------------------

void WebDevice::ApplySetting(const std::u16string& path, const std::u16string& name,
                             const std::u16string& value) {
  if (probing_) {
    NoteChange();
    return;
  }
  std::string error;
  if (!settings_.Apply(ToUtf8(path) + "/" + ToUtf8(name), ToUtf8(value), &error)) {
    rz_page_warn(
        ("the setting " + ToUtf8(path) + "/" + ToUtf8(name) + " is not kept: " + error).c_str());
    return;
  }
  rz_page_sync();
}

// ---- other running copies -----------------------------------------------------------------------

MutexOutcome WebDevice::CreateNamedMutex(const std::u16string& name) {
  if (probing_) {
    NoteChange();
    return MutexOutcome::Created;
  }
  if (locks_.count(name) != 0) {
    return MutexOutcome::AlreadyExists;  // this page holds it already
  }
  int id = static_cast<int>(locks_.size()) + 1;
  int result = rz_page_lock(ToUtf8(name).c_str(), id);
  if (result == 2) {
    otherCopyLock_ = name;
    return MutexOutcome::AlreadyExists;
  }
  locks_[name] = result == 1 ? id : 0;
  return MutexOutcome::Created;
}

void WebDevice::ReleaseNamedMutex(const std::u16string& name) {
  if (probing_) {
    NoteChange();
    return;
  }
  auto found = locks_.find(name);
  if (found == locks_.end()) {
    return;
  }
  if (found->second != 0) {
    rz_page_unlock(found->second);
  }
  locks_.erase(found);
}

// Another tab's game cannot be looked into; while it holds the lock, its window is there.
bool WebDevice::FindForeignWindow(const std::u16string& /*className*/,
                                  const std::u16string& /*title*/) {
  if (probing_) {
    NoteChange();
    return false;
  }
  return !otherCopyLock_.empty() && rz_page_lock_held(ToUtf8(otherCopyLock_).c_str()) == 1;
}

// A page cannot bring another tab to the front; it says where the game is instead.
bool WebDevice::BringForeignWindowForward() {
  if (probing_) {
    NoteChange();
    return true;
  }
  foundOtherCopy_ = true;
  return true;
}

}  // namespace platform::web

// ---- the probe's side of the page (web_library.js) -----------------------------------------------

// Where the game's memory lies: the stack's lowest address and its top, and the heap's end. The
// page copies all of it but the stack below the stack pointer, which holds nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* rz_probe_layout() {
  static uint32_t layout[3];
  layout[0] = static_cast<uint32_t>(emscripten_stack_get_end());
  layout[1] = static_cast<uint32_t>(emscripten_stack_get_base());
  layout[2] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sbrk(0)));
  return layout;
}

extern "C" EMSCRIPTEN_KEEPALIVE void rz_probe_begin() {
  if (platform::web::WebDevice* device = platform::web::RunningDevice()) {
    device->BeginProbe();
  }
}
