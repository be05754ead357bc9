#include "platform/sdl/sdl_device.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/disk/pack_place.h"
#include "platform/disk/png_file.h"
#include "platform/host_interface.h"
#include "platform/resources.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/screenshot.h"
#include "razezade_build.h"
#include "tools/pack/pack_report.h"

namespace platform::sdl {

namespace {

constexpr uint32_t kIconId = 101;

std::string CurrentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

constexpr Uint32 kTitleFlashMs = 2000;

}  // namespace

SdlDevice::SdlDevice(DesktopOptions options)
    : options_(std::move(options)),
      clock_(MonotonicNanos, [this](int64_t until) { Rest(until); }),
      display_(options_.layout),
      plan_(&clock_, &display_),
      router_([this](bool down, short virtualKey) { EmitKey(down, virtualKey); }),
      settings_(options_.settingsPath.empty() ? live::DefaultSettingsPath() : options_.settingsPath) {
  if (options_.root.empty()) {
    const std::string executable = ExecutablePath();
    // A folder whose path the game cannot hold (too long, no UTF-8) is never named to it: the
    // game is seen at \razezade.exe, and its data directory, \Graph\, is laid over the pack and
    // the player's folder all the same, so nothing of the host's /Graph is ever touched.
    fitsTheGame_ = disk::WhyTheGameCannotReach(executable).empty();
    const std::string directory =
        fitsTheGame_ ? executable.substr(0, executable.rfind('/') + 1) : std::string("/");
    std::string noSaves;
    std::string saves = DefaultSavesDirectory(&noSaves);
    playerFiles_ = std::make_unique<PlayerFiles>(
        directory + "Graph", disk::PackFolderFor(executable, RZ_PACK_FROM_BIN), saves, noSaves);
  }
}

SdlDevice::~SdlDevice() {
  audio_.Close();
  controllers_.CloseAll();
  window_.Destroy();
  recorder_.Close();
  instance_.reset();  // removes the lock and socket files
  if (sdlStarted_) {
    SDL_Quit();
  }
}

bool SdlDevice::Start(std::string* error) {
  if (!options_.recordPath.empty() && !recorder_.Open(options_.recordPath, error)) {
    *error = "cannot record the session: " + *error;
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("no display to open a window on (") + SDL_GetError() +
             "); set DISPLAY, or use --headless";
    return false;
  }
  sdlStarted_ = true;
  // With no display SDL falls back to drawing nowhere; a player would get a game nobody sees.
  // Only a driver asked for by name (tests ask for "dummy") may be one of those.
  std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || asked[0] == 0)) {
    *error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set, or the "
             "display cannot be reached); use --headless to run without one";
    return false;
  }
  if (playerFiles_ != nullptr) {
    saves_.CheckAtStart(playerFiles_.get());
  }
  // The player's own keys, from the settings file; a line that cannot be used is said and left out.
  live::SettingsFile file = settings_.Read();
  keyMap_.Apply(file.settings, &file.faults);
  const bool speech = SpeechWanted(file.settings, &file.faults) || options_.speak;
  notices_.TellSettingsFaults(settings_.Path(), file);
  if (speech) {
    OpenSpeech();
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    notices_.Warn(std::string("no gamepads: ") + SDL_GetError() +
                  "; the keyboard plays. A gamepad needs SDL's controller support "
                  "(Debian: libsdl2-2.0-0)");
  }
  // Audio opens once the game has found no other copy running (CreateNamedMutex): a second copy
  // only raises the first, and has nothing to play.
  return true;
}

void SdlDevice::OpenAudio() {
  if (audioTried_ || options_.mute) {
    return;
  }
  audioTried_ = true;
  std::string message;
  if (!audio_.Open(options_.audio, &message)) {
    notices_.Warn(message +
                  "; playing without sound. Check that the system has a sound device it may "
                  "use, or play with --mute to leave sound out without a word");
  }
}

// Asked for where it cannot be heard, speech is said to be missing, once, and the game plays on.
void SdlDevice::OpenSpeech() {
  std::string why;
  if (!speech_.Open(&why)) {
    notices_.Warn(SpeechMissing(why));
  }
}

void SdlDevice::SetTitleNote(const std::string& note) {
  titleNote_ = note;
  ShowTitle();
}

void SdlDevice::ShowTitle() {
  std::string title = gameTitle_;
  const std::string& note = titleFlash_.empty() ? titleNote_ : titleFlash_;
  if (!note.empty()) {
    title += " \u2014 " + note;
  }
  window_.SetTitle(title);
}

void SdlDevice::Fail(const std::string& message) {
  if (failure_.empty()) {
    failure_ = message;
  }
}

// ---- clock --------------------------------------------------------------------------------------

DWORD SdlDevice::TickCount() { return clock_.Read(); }

void SdlDevice::SleepFor(DWORD milliseconds) {
  SleepUntil(MonotonicNanos() + static_cast<int64_t>(milliseconds) * 1000000);
}

// Between frames: whatever comes meanwhile is taken at once (a window to redraw, a second copy to
// answer, keys queued for the next present), and the rest goes on to its end. When the frames after
// the next are known to change nothing, the rest goes on past them, until input comes.
void SdlDevice::Rest(int64_t until) {
  // A connection that stays readable with nothing for SDL to take must not keep the rest awake.
  constexpr int kMostWakesInARest = 16;
  resting_ = true;
  router_.DispatchAtNextPresent(true);
  int wakes = 0;
  const live::RestPlan::At at = plan_.Rest(
      until, [this] { return NothingWaits(); }, [this](int64_t end) { return WaitResting(end); },
      [this, &wakes] {
        PumpEvents();
        if (++wakes == kMostWakesInARest) {
          wait_.ForgetWindow();
        }
      },
      MonotonicNanos);
  router_.DispatchAtNextPresent(false);
  resting_ = false;
  if (at == live::RestPlan::At::Child) {
    return;  // this is the copy that runs ahead: back to the game at once, touching nothing
  }
  if (wakes >= kMostWakesInARest && window_.IsCreated()) {
    wait_.WatchWindow(SDL_GetWindowFromID(window_.Id()));
  }
}

// A rest's wait. A long one, with the sound silent, rests the audio device too (its thread would
// wake for every buffer); a call outside the game foreseen within it (a clip that comes by itself)
// finds the device ready two frames before its moment. A clip a key causes comes a frame after the
// key at the soonest, and the key readies the device.
bool SdlDevice::WaitResting(int64_t end) {
  constexpr int64_t kMilli = 1000000;
  constexpr int64_t kAudioRestsFrom = 200 * kMilli;  // a rest this long or longer
  constexpr int64_t kAudioLead = 2 * live::kGridMilliseconds * kMilli;
  const int64_t now = MonotonicNanos();
  if (end - now >= kAudioRestsFrom) {
    audio_.Rest(SDL_GetTicks64());
  }
  int frame = 0;
  int64_t moment = 0;
  if (audio_.Resting() && plan_.OutsideCallAhead(&frame, &moment) && moment <= end) {
    if (moment - kAudioLead > now && wait_.WaitUntil(moment - kAudioLead)) {
      return true;
    }
    std::string error;
    if (!audio_.Ready(&error)) {
      notices_.Warn("the sound device cannot be opened again: " + error);
    }
  }
  return wait_.WaitUntil(end);
}

// Whether the coming frames can be run ahead: nothing waits to be taken, no key is held, no
// gamepad is open (its input comes by SDL's pump alone) and nothing of the desktop's own is due.
bool SdlDevice::NothingWaits() {
  return window_.IsCreated() && !closeRequested_ && router_.Idle() && !controllers_.AnyOpen() &&
         !notices_.BoxesWait() && titleFlash_.empty() && !wait_.DisplayMayHaveEvents() &&
         SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
}

// ---- files --------------------------------------------------------------------------------------

std::string SdlDevice::FileSystemRoot() { return options_.root; }

std::u16string SdlDevice::ModulePath() {
  if (!options_.root.empty()) {
    return u"\\razezade.exe";
  }
  std::u16string path = fitsTheGame_ ? DevicePathFor(ExecutablePath()) : std::u16string();
  return path.empty() ? std::u16string(u"\\razezade.exe") : path;
}

bool SdlDevice::Withholds(const std::vector<std::string>& parts) {
  return packWithheld_ && disk::IsPackFile(FileSystemRoot(), parts, PackDirectory());
}

// The index is read no further than the size the pack check allows, whatever it has become since.
int64_t SdlDevice::ReadLimit(const std::vector<std::string>& parts) {
  return disk::IsPackIndex(FileSystemRoot(), parts, PackDirectory())
             ? static_cast<int64_t>(rz::pack::kMaxPlayedIndexBytes)
             : -1;
}

bool SdlDevice::PlaceFile(std::vector<std::string>* parts) {
  if (playerFiles_ == nullptr) {
    return true;
  }
  std::string error;
  if (playerFiles_->Place(parts, &error)) {
    return true;
  }
  saves_.PlaceRefused(error);
  return false;
}

void SdlDevice::FileCallFailed(const char* operation, const std::string& hostPath, int error) {
  saves_.CallFailed(operation, hostPath, error);
}

std::string SdlDevice::PackDirectory() const {
  return playerFiles_ != nullptr ? playerFiles_->PackDirectory() : options_.root + "/Graph";
}

std::string SdlDevice::ExecutablePath() const {
  return options_.executable.empty() ? disk::ExecutablePath() : options_.executable;
}

std::string SdlDevice::PackCheckRoot() const {
  if (!options_.root.empty()) {
    return options_.root;
  }
  return fitsTheGame_ ? std::string("/") : PackDirectory();
}

std::string SdlDevice::SavesDirectory() const {
  if (playerFiles_ == nullptr) {
    return options_.root + "/Graph";
  }
  return playerFiles_->SavesDirectory();
}

// ---- window and display -------------------------------------------------------------------------

void SdlDevice::WindowCreated(HWND window, const std::u16string& title, HICON /*icon*/) {
  if (window_.IsCreated() || !sdlStarted_) {
    return;  // the game has one window; the desktop shows that one
  }
  std::string error;
  if (!window_.Create(ToUtf8(title), options_.scale, options_.fullscreen, &error)) {
    // A game nobody can see or close would run on forever: end it at once. The window being
    // created is already the main one, so the close is queued for it.
    Fail(error);
    Close();
    return;
  }
  shownWindow_ = window;
  wait_.WatchWindow(SDL_GetWindowFromID(window_.Id()));
  notices_.GameWindowOpened(window_.Id());
  gameTitle_ = ToUtf8(title);
  if (!titleNote_.empty()) {
    ShowTitle();
  }
  if (const ResourceImage* image = FindResourceImage(kResourceGroupIcon, kIconId)) {
    IconPixels icon;
    if (DecodeIcon(image->bytes, image->size, 32, 8, &icon, &error)) {
      window_.SetIcon(icon);
    } else {
      notices_.Warn("the program's icon cannot be shown: " + error);
    }
  }
}

void SdlDevice::WindowShown(HWND window, int showCommand) {
  if (window != shownWindow_) {
    return;
  }
  if (showCommand == SW_HIDE) {
    window_.Hide();
  } else {
    window_.Show();
  }
}

void SdlDevice::WindowDestroyed(HWND window) {
  if (window == shownWindow_) {
    wait_.ForgetWindow();
    window_.Destroy();
    shownWindow_ = nullptr;
  }
}

bool SdlDevice::OpenDisplay(HWND window) {
  if (window != shownWindow_ || !window_.IsCreated()) {
    return false;
  }
  display_.Open();
  return true;
}

DisplayMemory SdlDevice::Display() { return display_.Describe(); }

void* SdlDevice::BeginDraw() { return display_.Begin(); }

void SdlDevice::EndDraw() {
  // A frame rested past that was foreseen to change nothing, run on waking, has nothing to show.
  const bool unchanged = clock_.RestedPast() && plan_.ForeseenUnchanged(display_.Copies() + 1);
  if (!(unchanged ? display_.EndUngathered() : display_.End())) {
    return;
  }
  router_.FramePresented();
  clock_.CopyEnded();
  window_.Show();  // a window the game never showed still shows what it draws
  if (!unchanged) {
    window_.Present(display_.Picture().data());
  }
  spoken_.FramePresented(display_.Copies());
  if (onCopyEnded) {
    onCopyEnded(display_.Copies());
  }
}

void SdlDevice::CloseDisplay() { display_.Close(); }

void SdlDevice::SaveScreenshot() {
  std::string folder = PicturesDirectory(SavesDirectory());
  std::string path = ScreenshotPath(folder.empty() ? CurrentDirectory() : folder, std::time(nullptr));
  std::string why;
  if (disk::WriteRgb565Png(path, window_.LastShown(), live::kScreenWidth, live::kScreenHeight, window_.Scale(),
                           &why)) {
    std::printf("Screenshot saved: %s\n", path.c_str());
    std::fflush(stdout);
    titleFlash_ = "screenshot saved: " + path.substr(path.rfind('/') + 1);
    titleFlashEnds_ = SDL_GetTicks() + kTitleFlashMs;
    ShowTitle();
  } else {
    std::fprintf(stderr,
                 "razezade: cannot save the screenshot %s: %s; set XDG_PICTURES_DIR to a folder "
                 "you can write to keep them there\n",
                 path.c_str(), why.c_str());
  }
}

// ---- events -------------------------------------------------------------------------------------

void SdlDevice::EmitKey(bool down, short virtualKey) {
  if (MainWindow() == nullptr) {
    return;  // no window to take it
  }
  plan_.Forget();
  if (down && audio_.Resting()) {
    std::string error;
    if (!audio_.Ready(&error)) {
      notices_.Warn("the sound device cannot be opened again: " + error);
    }
  }
  QueueInputMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), 0);
  recorder_.Key(DispatchingCopy(), down, virtualKey);
}

// Input queued in a present is dispatched by that present; queued while the clock rests, by the
// next one.
int SdlDevice::DispatchingCopy() const { return display_.Copies() + (resting_ ? 1 : 0); }

void SdlDevice::Close() {
  if (closeRequested_ || MainWindow() == nullptr) {
    return;
  }
  closeRequested_ = true;
  plan_.Forget();
  recorder_.Close(DispatchingCopy());
  RequestClose();
}

void SdlDevice::HandleKey(const SDL_KeyboardEvent& key, bool down) {
  SDL_Keycode code = key.keysym.sym;
  bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
  if (code == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT) != 0)) {
    if (down && key.repeat == 0) {
      window_.ToggleFullscreen();
    }
    return;  // the game never sees the Enter of Alt+Enter
  }
  if (code == SDLK_F12) {
    if (down && key.repeat == 0) {
      SaveScreenshot();
    }
    return;
  }
  if (code == SDLK_ESCAPE) {
    if (down) {
      Close();
    }
    return;
  }
  // R, when it plays no key of the game, reads the whole screen out.
  if (code == SDLK_r && keyMap_.ForKey(code) == 0 && speech_.IsOpen()) {
    if (down && key.repeat == 0) {
      spoken_.SayWholeScreen();
    }
    return;
  }
  int64_t source = live::KeyRouter::KeyboardSource(key.keysym.scancode);
  if (down) {
    router_.Down(source, keyMap_.ForKey(code));  // key repeat sends key-downs too
  } else {
    router_.Up(source, keyMap_.ForKey(code));
  }
}

void SdlDevice::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_.Id()) {
        break;
      }
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Close();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          window_.Redraw();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key, event.type == SDL_KEYDOWN);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      controllers_.Add(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      controllers_.Remove(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      controllers_.Button(event.cbutton.which, event.cbutton.button,
                          event.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      controllers_.Stick(event.caxis.which, event.caxis.axis, event.caxis.value);
      break;
    default:
      break;
  }
}

void SdlDevice::PumpEvents() {
  if (!sdlStarted_) {
    return;
  }
  if (!resting_ && clock_.RestedPast() && plan_.ForeseenUnchanged(display_.Copies())) {
    return;  // a frame rested past, run on waking: nothing came meanwhile, or it would be unforeseen
  }
  int displayMayHave = -1;  // asked once a pump at most
  const auto mayHave = [this, &displayMayHave] {
    if (displayMayHave < 0) {
      displayMayHave = wait_.DisplayMayHaveEvents() ? 1 : 0;
    }
    return displayMayHave == 1;
  };
  if (!resting_ && !plan_.PresentTakesInput([&] {
        return mayHave() || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
      })) {
    return;  // a present before, on the grid, the input that waits: a later one takes it
  }
  // SDL's pump reads the display connection four times over and polls for gamepads coming and
  // going, the most a frame at rest costs. So it runs when the connection holds something, while a
  // gamepad is open (its state is read in the pump), and every few frames for one plugged in;
  // what SDL or another thread queues meanwhile waits in SDL's queue for the drain below.
  constexpr int kPumpAtLeastEvery = 8;
  if (controllers_.AnyOpen() || ++presentsUnpumped_ >= kPumpAtLeastEvery || mayHave()) {
    SDL_PumpEvents();
    presentsUnpumped_ = 0;
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Handle(event);
  }
  notices_.ShowWaitingBoxes();
  if (std::string fault = speech_.TakeFault(); !fault.empty()) {
    notices_.Warn(fault);
  }
  if (!titleFlash_.empty() && SDL_TICKS_PASSED(SDL_GetTicks(), titleFlashEnds_)) {
    titleFlash_.clear();
    ShowTitle();
  }
  if (instance_ != nullptr) {
    instance_->Serve(
        [this](const std::u16string& className, const std::u16string& title) {
          // Our own windows only: while answering, this copy asks nobody else.
          serving_ = true;
          HWND found = ::FindWindowW(className.empty() ? nullptr : className.c_str(),
                                     title.empty() ? nullptr : title.c_str());
          serving_ = false;
          return found != nullptr;
        },
        [this] {
          window_.Show();
          window_.Raise();
          window_.Redraw();
        });
  }
}

void SdlDevice::WaitForEvents() {
  if (sdlStarted_) {
    SDL_WaitEventTimeout(nullptr, 100);
  }
}

// ---- sound --------------------------------------------------------------------------------------

void SdlDevice::PlayWave(const uint8_t* wavImage) {
  OpenAudio();  // a game that never asked for its mutex still plays
  std::string error;
  if (!audio_.Play(wavImage, &error)) {
    notices_.Warn("a sound cannot be played: " + error);
  }
}

void SdlDevice::StopSound() { audio_.Stop(); }

// ---- settings -----------------------------------------------------------------------------------

void SdlDevice::ApplySetting(const std::u16string& path, const std::u16string& name,
                             const std::u16string& value) {
  std::string error;
  if (!settings_.Apply(ToUtf8(path) + "/" + ToUtf8(name), ToUtf8(value), &error)) {
    notices_.Warn("the setting " + ToUtf8(path) + "/" + ToUtf8(name) + " is not kept: " + error);
  }
}

// ---- other running copies -----------------------------------------------------------------------

// A check that cannot be made (another user holds the runtime folder, say) keeps no one from
// playing: the game runs without it and says so.
void SdlDevice::RunWithoutInstanceCheck(const std::string& why) {
  instanceless_ = true;
  notices_.Warn("cannot check for another running copy: " + why +
                "; the game runs without that check, so starting it again opens a second window. "
                "Set XDG_RUNTIME_DIR to a folder of your own (mode 0700) to have it");
}

SingleInstance* SdlDevice::Instance() {
  if (instance_ == nullptr && !instanceless_) {
    std::string directory;
    std::string error;
    if (!ResolveRuntimeDirectory(&directory, &error, runtimeFallbackBase_)) {
      RunWithoutInstanceCheck(error);
      return nullptr;
    }
    instance_ = std::make_unique<SingleInstance>(directory);
    // A second copy's request wakes the resting game, which answers it at once.
    instance_->SetRequestNotice([this] { wait_.Wake(); });
  }
  return instance_.get();
}

MutexOutcome SdlDevice::CreateNamedMutex(const std::u16string& name) {
  SingleInstance* instance = Instance();
  if (instance == nullptr) {
    // Not known to be the only copy: what another copy may be writing is left alone.
    OpenAudio();
    return MutexOutcome::Created;
  }
  std::string error;
  MutexOutcome outcome = instance->Acquire(name, &error);
  if (outcome == MutexOutcome::Failed) {
    Fail("cannot check for another running copy: " + error);
  }
  if (outcome == MutexOutcome::Created) {
    OpenAudio();
    settings_.RemoveLeftovers();
    if (onFirstCopy) {
      onFirstCopy();
    }
  }
  return outcome;
}

void SdlDevice::ReleaseNamedMutex(const std::u16string& name) {
  if (instance_ != nullptr) {
    instance_->Release(name);
  }
}

bool SdlDevice::FindForeignWindow(const std::u16string& className, const std::u16string& title) {
  if (serving_) {
    return false;
  }
  SingleInstance* instance = Instance();
  return instance != nullptr && instance->FindRunningWindow(className, title);
}

bool SdlDevice::BringForeignWindowForward() {
  if (instance_ == nullptr || !instance_->RaiseFoundWindow()) {
    return false;
  }
  std::fprintf(stderr, "razezade: RazezAde is already running; brought it to the front\n");
  return true;
}

}  // namespace platform::sdl
