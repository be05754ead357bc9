// The game's sounds in Web Audio: silent until the first key or touch lets the page start audio.
// A running audio context costs the browser a few per cent of a core even when silent, so after a
// while without sound it is suspended, and the next clip (or key, or touch) resumes it; a clip
// started meanwhile plays as the context comes back.
const AUDIO_REST = 3000;  // ms of silence before the context is suspended
let audio = null;
let playing = null;
let audioAllowed = false;  // the context has run once: the browser lets it play
let audioRestTimer = 0;

// How many clips were played, came while the browser allowed no sound, and were cut short.
export const counts = { played: 0, silent: 0, stopped: 0 };

function unlockAudio() {
  const AudioContextType = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextType) return;
  if (audio === null) {
    audio = new AudioContextType();
    audio.addEventListener('statechange', () => {
      if (audio.state === 'running') audioAllowed = true;
    });
    audioAllowed = audio.state === 'running';
  }
  if (audio.state !== 'running') audio.resume().catch(() => {});
  if (playing === null) restAudioLater();
}
function restAudioLater() {
  clearTimeout(audioRestTimer);
  audioRestTimer = setTimeout(() => {
    if (playing === null && audio !== null && audio.state === 'running') audio.suspend().catch(() => {});
  }, AUDIO_REST);
}

// The first key or touch starts audio, as browsers let a page do only then.
export function startSound() {
  for (const type of ['keydown', 'pointerdown', 'pointerup', 'touchend']) {
    window.addEventListener(type, unlockAudio, { capture: true, passive: true });
  }
}

export function stop() {
  if (playing === null) return;
  playing.onended = null;
  playing.stop();
  playing.disconnect();
  playing = null;
  restAudioLater();
  counts.stopped += 1;
}

// Plays a clip of 8-bit unsigned or 16-bit signed little-endian samples, cutting short the one
// before.
export function play(samples, channels, rate, bits) {
  stop();
  if (audio === null || !audioAllowed) {
    counts.silent += 1;
    return;
  }
  if (audio.state !== 'running') audio.resume().catch(() => {});
  clearTimeout(audioRestTimer);
  const bytesPerSample = bits / 8;
  const frames = Math.floor(samples.length / (channels * bytesPerSample));
  const buffer = audio.createBuffer(channels, frames, rate);
  for (let channel = 0; channel < channels; channel += 1) {
    const out = buffer.getChannelData(channel);
    for (let frame = 0; frame < frames; frame += 1) {
      const at = (frame * channels + channel) * bytesPerSample;
      out[frame] = bits === 8 ? (samples[at] - 128) / 128
        : ((samples[at] | samples[at + 1] << 8) << 16 >> 16) / 32768;
    }
  }
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.onended = () => {
    if (playing === source) playing = null;
    restAudioLater();
  };
  source.start();
  playing = source;
  counts.played += 1;
}

export function audioState() { return audio === null ? 'locked' : audio.state; }
