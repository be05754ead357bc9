#include "platform/sdl/audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "platform/live/sound/wave.h"

namespace platform::sdl {

namespace {

// ALSA prints every fault of its configuration on stderr ("ALSA lib ...") while SDL tries it;
// whatever is wrong, SDL's own error says it once. ALSA's handler is set in the library SDL
// loads (one copy per process), looked up at run time, since the game needs no ALSA to build.
void AlsaSaysNothing(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

void QuietenAlsa() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) {
    return;  // no ALSA, nothing to quieten
  }
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&AlsaSaysNothing);
  }
  // The library stays loaded for SDL, which opens the same one.
}

}  // namespace

AudioPlayer::~AudioPlayer() { Close(); }

bool AudioPlayer::Open(const AudioRequest& request, std::string* message) {
  Close();
  QuietenAlsa();
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (message != nullptr) {
      *message = std::string("no audio: ") + SDL_GetError();
    }
    return false;
  }
  request_ = request;
  if (!OpenDevice(message)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

bool AudioPlayer::OpenDevice(std::string* message) {
  SDL_AudioSpec wanted{};
  wanted.freq = request_.sampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(request_.channels);
  wanted.samples = static_cast<Uint16>(request_.bufferFrames);
  wanted.callback = &AudioPlayer::Callback;
  wanted.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    if (message != nullptr) {
      *message = std::string("no audio device: ") + SDL_GetError();
    }
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioPlayer::Close() {
  if (device_ == 0 && !resting_) {
    return;
  }
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
  }
  device_ = 0;
  resting_ = false;
  clip_.clear();
  position_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioPlayer::Rest(uint64_t nowMs) {
  if (device_ == 0 || !SilentAt(nowMs)) {
    return false;
  }
  SDL_CloseAudioDevice(device_);  // the audio subsystem stays up: opening again is quick
  device_ = 0;
  clip_.clear();
  position_ = 0;
  resting_ = true;
  ++rests_;
  return true;
}

bool AudioPlayer::Ready(std::string* message) {
  if (!resting_) {
    return true;
  }
  resting_ = false;
  const Uint64 start = SDL_GetPerformanceCounter();
  const bool opened = OpenDevice(message);
  const uint64_t micros = (SDL_GetPerformanceCounter() - start) * 1000000u / SDL_GetPerformanceFrequency();
  longestReady_ = std::max(longestReady_, micros);
  return opened;
}

bool ConvertWave(const uint8_t* wavImage, const SDL_AudioSpec& spec, std::vector<Uint8>* out,
                 std::string* error) {
  live::WaveClip clip;
  // The game has checked the header's sizes against its block; the parser keeps within them.
  if (!live::ParseWave(wavImage, SIZE_MAX, &clip, error)) {
    return false;
  }
  SDL_AudioFormat format = clip.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  if (format == spec.format && clip.channels == spec.channels && clip.sampleRate == spec.freq) {
    out->assign(clip.samples, clip.samples + clip.bytes);
    return true;
  }
  SDL_AudioStream* stream =
      SDL_NewAudioStream(format, static_cast<Uint8>(clip.channels), clip.sampleRate, spec.format,
                         spec.channels, spec.freq);
  if (stream == nullptr) {
    *error = std::string("cannot convert: ") + SDL_GetError();
    return false;
  }
  bool ok = clip.bytes == 0 || SDL_AudioStreamPut(stream, clip.samples, static_cast<int>(clip.bytes)) == 0;
  ok = ok && SDL_AudioStreamFlush(stream) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)));
    int got = out->empty() ? 0 : SDL_AudioStreamGet(stream, out->data(), static_cast<int>(out->size()));
    ok = got >= 0;
    out->resize(ok ? static_cast<size_t>(got) : 0);
  }
  if (!ok) {
    *error = std::string("cannot convert: ") + SDL_GetError();
  }
  SDL_FreeAudioStream(stream);
  return ok;
}

bool AudioPlayer::Play(const uint8_t* wavImage, std::string* error) {
  if (resting_ && !Ready(error)) {
    return false;  // the device went away while it rested: silence from here on, said once
  }
  if (device_ == 0) {
    return true;  // silence is what a player without a device plays
  }
  std::vector<Uint8> converted;
  std::string why;
  bool ok = ConvertWave(wavImage, spec_, &converted, &why);
  if (!ok && error != nullptr) {
    *error = why;
  }
  const uint64_t bytesPerSecond =
      static_cast<uint64_t>(spec_.freq) * spec_.channels * (SDL_AUDIO_BITSIZE(spec_.format) / 8);
  const uint64_t bufferMs = 1000u * spec_.samples / static_cast<uint64_t>(spec_.freq > 0 ? spec_.freq : 1);
  silentFrom_ = SDL_GetTicks64() + (bytesPerSecond > 0 ? 1000u * converted.size() / bytesPerSecond : 0) +
                2 * bufferMs;
  SDL_LockAudioDevice(device_);
  clip_.swap(converted);  // an unplayable image leaves silence, as a stop would
  position_ = 0;
  SDL_UnlockAudioDevice(device_);
  return ok;  // the old clip is freed here, outside the lock
}

void AudioPlayer::Stop() {
  if (device_ == 0) {
    return;
  }
  silentFrom_ = SDL_GetTicks64();
  std::vector<Uint8> old;
  SDL_LockAudioDevice(device_);
  clip_.swap(old);
  position_ = 0;
  SDL_UnlockAudioDevice(device_);
}

size_t AudioPlayer::PendingBytes() {
  if (device_ == 0) {
    return 0;
  }
  SDL_LockAudioDevice(device_);
  size_t pending = clip_.size() - position_;
  SDL_UnlockAudioDevice(device_);
  return pending;
}

void AudioPlayer::Callback(void* self, Uint8* stream, int length) {
  auto* player = static_cast<AudioPlayer*>(self);
  size_t wanted = static_cast<size_t>(length);
  size_t left = player->clip_.size() - player->position_;
  size_t take = std::min(wanted, left);
  if (take > 0) {
    std::memcpy(stream, player->clip_.data() + player->position_, take);
    player->position_ += take;
  }
  if (take < wanted) {
    std::memset(stream + take, player->spec_.silence, wanted - take);
  }
}

}  // namespace platform::sdl
