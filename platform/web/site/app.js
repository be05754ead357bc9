// The page around the game: the canvas, the touch buttons, Web Audio, the stored files, the
// single-instance lock and the page shown when the game has ended. The game itself runs in
// razezade.js; its web device calls the helpers in Module.page.
'use strict';

(function () {
  const WIDTH = 176;
  const HEIGHT = 220;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const note = document.getElementById('note');
  const controls = document.getElementById('controls');

  function say(text) {
    note.textContent = text;
    note.hidden = false;
  }

  // ---- display: the largest scale that fits, whole where one fits ----
  const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  if (touch) document.body.classList.add('touch');
  function fit() {
    const width = window.innerWidth;
    const height = window.innerHeight - (touch ? controls.offsetHeight : 0);
    const largest = Math.min(width / WIDTH, height / HEIGHT);
    const scale = largest >= 1 ? Math.floor(largest) : largest;
    canvas.style.width = WIDTH * scale + 'px';
    canvas.style.height = HEIGHT * scale + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- sound: silent until the first key or touch lets the page start audio ----
  let audio = null;
  let playing = null;
  function unlockAudio() {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return;
    if (audio === null) audio = new AudioContextType();
    if (audio.state !== 'running') audio.resume().catch(() => {});
  }
  for (const type of ['keydown', 'pointerdown', 'pointerup', 'touchend']) {
    window.addEventListener(type, unlockAudio, { capture: true, passive: true });
  }

  // ---- the files kept in IndexedDB: the data directory (records) and the settings ----
  const packFiles = ['vornsel.idx', 'vornsel.dat'];
  const packFetched = Promise.all(packFiles.map((name) =>
    fetch('Graph/' + name).then((response) => {
      if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    })));
  let syncing = false;
  let syncAgain = false;

  function sameBytes(FS, path, bytes) {
    try {
      const old = FS.readFile(path);
      return old.length === bytes.length && old.every((value, index) => value === bytes[index]);
    } catch (error) {
      return false;
    }
  }

  function prepareFiles() {
    const FS = Module.FS;
    Module.addRunDependency('razezade-files');
    FS.mkdir('/Graph');
    FS.mkdir('/settings');
    const IDBFS = FS.filesystems.IDBFS;
    const restored = new Promise((resolve) => {
      if (!IDBFS || typeof indexedDB === 'undefined') {
        resolve(false);
        return;
      }
      try {
        FS.mount(IDBFS, {}, '/Graph');
        FS.mount(IDBFS, {}, '/settings');
        FS.syncfs(true, (error) => resolve(!error));
      } catch (error) {
        resolve(false);
      }
    });
    restored.then((kept) => {
      if (!kept) {
        // No storage (a private window may refuse it): the game keeps its records in memory.
        for (const dir of ['/Graph', '/settings']) {
          try { FS.unmount(dir); } catch (error) { /* was never mounted */ }
        }
        page.storage = 'session';
        say('This browser keeps no storage for this page: records last for this session only.');
      } else {
        page.storage = 'kept';
      }
      return packFetched.then((packs) => {
        packs.forEach((buffer, index) => {
          const bytes = new Uint8Array(buffer);
          const path = '/Graph/' + packFiles[index];
          if (!sameBytes(FS, path, bytes)) FS.writeFile(path, bytes);
        });
      }, (error) => {
        say('The game\'s pictures and levels could not be loaded (' + error.message + ').');
      });
    }).finally(() => Module.removeRunDependency('razezade-files'));
  }

  // ---- single instance: a Web Lock held while the game runs ----
  const heldLocks = new Map();

  const page = {
    copies: 0,
    presented: 0,
    titleShownAt: null,
    storage: 'pending',
    syncs: 0,
    sound: { played: 0, silent: 0, stopped: 0 },
    state: 'loading',

    present(rgba, width, height) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      page.presented += 1;
    },
    copied(copies) {
      page.copies = copies;
      // Copy 1 is the black frame, 2 the loading frame, 3 the first title frame.
      if (copies === 3 && page.titleShownAt === null) page.titleShownAt = performance.now();
      if (page.state === 'loading') page.state = 'running';
      keepForOffline();
    },
    play(samples, channels, rate, bits) {
      page.stop();
      if (audio === null || audio.state !== 'running') {
        page.sound.silent += 1;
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
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      source.onended = () => { if (playing === source) playing = null; };
      source.start();
      playing = source;
      page.sound.played += 1;
    },
    stop() {
      if (playing === null) return;
      playing.onended = null;
      playing.stop();
      playing.disconnect();
      playing = null;
      page.sound.stopped += 1;
    },
    sync() {
      if (page.storage !== 'kept') return;
      if (syncing) {
        syncAgain = true;
        return;
      }
      syncing = true;
      Module.FS.syncfs(false, (error) => {
        syncing = false;
        if (error) {
          say('Records could not be stored: they last for this session only.');
        } else {
          page.syncs += 1;
        }
        if (syncAgain) {
          syncAgain = false;
          page.sync();
        }
      });
    },
    storing() { return syncing || syncAgain; },
    audioState() { return audio === null ? 'locked' : audio.state; },
    warn(text) { console.warn('razezade: ' + text); },
    lock(name, id) {
      if (!navigator.locks) return Promise.resolve(0);
      return new Promise((resolve) => {
        navigator.locks.request(name, { ifAvailable: true }, (lock) => {
          if (lock === null) {
            resolve(2);
            return undefined;
          }
          resolve(1);
          return new Promise((release) => heldLocks.set(id, release));
        }).catch(() => resolve(0));
      });
    },
    unlock(id) {
      const release = heldLocks.get(id);
      if (release) {
        heldLocks.delete(id);
        release();
      }
    },
    lockHeld(name) {
      if (!navigator.locks) return Promise.resolve(0);
      return navigator.locks.query().then((state) => (state.held.some((lock) => lock.name === name) ? 1 : 0),
        () => 0);
    },
    ended(otherCopy) {
      page.state = otherCopy ? 'other-tab' : 'ended';
      keepForOffline();
      for (const id of Array.from(heldLocks.keys())) page.unlock(id);
      document.getElementById('ended-text').textContent =
        otherCopy ? 'RazezAde is already open in another tab' : 'RazezAde has ended.';
      document.getElementById('again').textContent = otherCopy ? 'Try again' : 'Play again';
      document.getElementById('ended').classList.add('shown');
    },
    // The keys of this session as a headless script.
    script() { return Module.FS.readFile('/session.script', { encoding: 'utf8' }); },
  };
  document.getElementById('again').addEventListener('click', () => window.location.reload());
  // A tab that goes away right after a save still stores it: every save is stored at the next
  // frame, and once more when the page is hidden.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') page.sync();
  });

  // ---- touch buttons: each held exactly as long as its finger stays ----
  const fingers = new Map();  // pointer id -> button element
  function release(event) {
    const button = fingers.get(event.pointerId);
    if (!button) return;
    fingers.delete(event.pointerId);
    if (!Array.from(fingers.values()).includes(button)) button.classList.remove('held');
    Module._rz_touch(Number(button.dataset.button), 0);
  }
  for (const button of controls.querySelectorAll('button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (fingers.has(event.pointerId)) return;
      button.setPointerCapture(event.pointerId);
      fingers.set(event.pointerId, button);
      button.classList.add('held');
      Module._rz_touch(Number(button.dataset.button), 1);
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // ---- offline: the service worker keeps the site ----
  // Registered once the page has loaded every file it needs, so that the worker finds them in the
  // browser's cache instead of downloading the site a second time. A page that was already kept
  // runs the old version until the new one is in place, then offers to reload.
  let kept = false;
  function keepForOffline() {
    if (kept || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    kept = true;
    const older = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (older) document.getElementById('update').hidden = false;
    });
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((error) => {
      console.warn('razezade: the game cannot be kept for offline play: ' + error.message);
    });
  }
  document.getElementById('reload').addEventListener('click', () => window.location.reload());

  window.Module = {
    canvas,
    page,
    preRun: [prepareFiles],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
}());
