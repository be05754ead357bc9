#include "tools/artgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/disk/output_file.h"
#include "tools/artgen/bytes.h"

namespace artgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

Buffer Silence(double seconds) { return Buffer(static_cast<size_t>(seconds * kSampleRate + 0.5), 0.0); }

double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A soft square: a pulse of the given duty, rounded by a one-pole low-pass.
struct Voice {
  double freq = 440, duty = 0.25, gain = 1, attack = 0.004, decay = 0.25, octave_sine = 0.4, cutoff = 3500;
  double vibrato = 0;  // depth in semitones, at 5.5 Hz
};

void AddVoice(Buffer& out, double start, double length, const Voice& v) {
  size_t first = static_cast<size_t>(start * kSampleRate);
  size_t count = static_cast<size_t>(length * kSampleRate);
  double phase = 0, sine_phase = 0, lp = 0;
  double a = 1 - std::exp(-2 * kPi * v.cutoff / kSampleRate);
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    double t = i / double(kSampleRate);
    double f = v.freq * std::pow(2.0, v.vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.3) / 12.0);
    phase += f / kSampleRate;
    phase -= std::floor(phase);
    sine_phase += 2 * f / kSampleRate;
    sine_phase -= std::floor(sine_phase);
    double pulse = phase < v.duty ? 1.0 : -v.duty / (1 - v.duty);
    lp += a * (pulse - lp);
    double env = std::min(1.0, t / v.attack) * std::exp(-t / v.decay);
    double tail = std::min(1.0, (length - t) / 0.01);  // no click at the note's end
    out[first + i] += v.gain * env * tail * (lp * (1 - v.octave_sine) + v.octave_sine * std::sin(2 * kPi * sine_phase));
  }
}

// A decaying sine whose pitch may glide, for the click.
void AddPing(Buffer& out, double freq, double glide_to, double decay, double gain) {
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = i / double(kSampleRate);
    double f = glide_to + (freq - glide_to) * std::exp(-t / 0.01);
    phase += 2 * kPi * f / kSampleRate;
    out[i] += gain * std::exp(-t / decay) * std::sin(phase);
  }
}

void AddNoiseBurst(Buffer& out, double decay, double gain, double cutoff) {
  uint32_t seed = 0x2545F491u;  // fixed, so every run writes the same file
  double lp = 0, a = 1 - std::exp(-2 * kPi * cutoff / kSampleRate);
  for (size_t i = 0; i < out.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
    lp += a * (noise - lp);
    out[i] += gain * std::exp(-static_cast<double>(i) / kSampleRate / decay) * lp;
  }
}

void Echo(Buffer& out, double delay, double gain) {
  size_t d = static_cast<size_t>(delay * kSampleRate);
  for (size_t i = out.size(); i-- > d;) out[i] += gain * out[i - d];
}

// Scales to the given peak and fades the last few milliseconds to silence.
std::vector<int16_t> Finish(Buffer b, double peak, double fade) {
  double top = 0;
  for (double s : b) top = std::max(top, std::fabs(s));
  size_t fade_n = static_cast<size_t>(fade * kSampleRate);
  std::vector<int16_t> out(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    double g = top > 0 ? peak / top : 0;
    size_t left = b.size() - i;
    if (left <= fade_n) g *= (left - 1) / double(fade_n);
    out[i] = static_cast<int16_t>(std::lround(std::clamp(b[i] * g, -1.0, 1.0) * 32767));
  }
  return out;
}

std::vector<int16_t> Startup() {
  // C major rising in quick steps, then a held chord with a little shimmer.
  Buffer b = Silence(1.80);
  const int run[] = {72, 76, 79, 84, 88};
  for (int i = 0; i < 5; ++i) {
    Voice v;
    v.freq = Note(run[i]);
    v.decay = 0.16;
    v.gain = 0.55;
    AddVoice(b, 0.085 * i, 0.45, v);
  }
  for (int midi : {79, 84, 88, 91}) {
    Voice v;
    v.freq = Note(midi);
    v.decay = 0.55;
    v.gain = midi == 84 ? 0.45 : 0.32;
    v.duty = 0.5;
    v.octave_sine = 0.6;
    v.vibrato = 0.08;
    AddVoice(b, 0.47, 1.33, v);
  }
  Voice bass;
  bass.freq = Note(48);
  bass.decay = 0.5;
  bass.gain = 0.35;
  bass.octave_sine = 0.8;
  bass.cutoff = 900;
  AddVoice(b, 0.47, 1.2, bass);
  Echo(b, 0.125, 0.28);
  return Finish(b, 0.80, 0.06);
}

std::vector<int16_t> Select() {
  // Two short rising tones.
  Buffer b = Silence(0.060);
  Voice low, high;
  low.freq = Note(83);
  low.decay = 0.03;
  low.attack = 0.001;
  low.cutoff = 6000;
  high = low;
  high.freq = Note(88);
  high.decay = 0.025;
  AddVoice(b, 0.0, 0.024, low);
  AddVoice(b, 0.022, 0.038, high);
  return Finish(b, 0.70, 0.004);
}

std::vector<int16_t> Click() {
  // A wooden tock: a bright ping over a short low knock and a breath of noise.
  Buffer b = Silence(0.090);
  AddPing(b, 1900, 1500, 0.007, 0.6);
  AddPing(b, 600, 380, 0.022, 0.8);
  AddNoiseBurst(b, 0.003, 0.7, 5000);
  for (size_t i = 0; i < 12; ++i) b[i] *= i / 12.0;  // half a millisecond in, so the start is a tap, not a step
  return Finish(b, 0.75, 0.006);
}

void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<Sound> AllSounds() {
  return {{"startup", 86000, Startup()}, {"select", 3000, Select()}, {"click", 6000, Click()}};
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate) {
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> v;
  v.reserve(44 + data_bytes);
  PutTag(v, "RIFF");
  Put32(v, 36 + data_bytes);
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  Put32(v, 16);
  Put16(v, 1);  // PCM
  Put16(v, 1);  // mono
  Put32(v, static_cast<uint32_t>(rate));
  Put32(v, static_cast<uint32_t>(rate) * 2);
  Put16(v, 2);
  Put16(v, 16);
  PutTag(v, "data");
  Put32(v, data_bytes);
  for (int16_t s : samples) Put16(v, static_cast<uint16_t>(s));
  return v;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string why;
  if (!disk::ReplaceFile(path, bytes.data(), bytes.size(), &why)) throw std::runtime_error(why);
}

}  // namespace artgen
