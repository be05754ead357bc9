// The game's sounds in Web Audio: silent until the first key or touch lets the page start audio,
// so the start-up sound is never heard. The context is made and resumed at the first key-down or
// pointer-down, the earliest a browser allows; a clip that comes after that but before the context
// runs starts as it runs, if that is within two frames; later it would be out of time with the
// screen, and is dropped (Firefox may take over half a second to open its sound device).
// A running audio context costs the browser a few per cent of a core even when silent, so after a
// while without sound it is suspended, and the next clip (or key, or touch) resumes it; a clip
// started meanwhile plays as the context comes back.
const AUDIO_REST = 3000;  // ms of silence before the context is suspended
const CLIP_WAIT = 2 * 31;  // ms a clip may wait for the context to first run: two frames
let audio = null;
let playing = null;
let audioAllowed = false;  // the context has run once: the browser lets it play
let waiting = null;  // { buffer, at }: the clip that came before the context first ran
let audioRestTimer = 0;

// How many clips were played, came while the browser allowed no sound (or too long before it
// did), and were cut short.
export const counts = { played: 0, silent: 0, stopped: 0 };

function makeAudio() {
  const AudioContextType = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextType || audio !== null) return;
  try {
    audio = new AudioContextType();
  } catch (error) {
    return;  // no sound device at all: the game plays silent
  }
  audio.addEventListener('statechange', () => {
    if (audio.state !== 'running') return;
    audioAllowed = true;
    if (waiting === null) return;
    const clip = waiting;
    waiting = null;
    if (performance.now() - clip.at <= CLIP_WAIT) {
      start(clip.buffer);
    } else {
      counts.silent += 1;
    }
  });
  audioAllowed = audio.state === 'running';
}

function unlockAudio() {
  makeAudio();
  if (audio === null) return;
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
  if (waiting !== null) {
    waiting = null;
    counts.silent += 1;
  }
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
  if (audio === null) {
    counts.silent += 1;
    return;
  }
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
  if (!audioAllowed) {
    // Asked to run, not running yet.
    waiting = { buffer, at: performance.now() };
    return;
  }
  if (audio.state !== 'running') audio.resume().catch(() => {});
  start(buffer);
}

function start(buffer) {
  clearTimeout(audioRestTimer);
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
