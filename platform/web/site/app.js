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
  const said = document.getElementById('said');

  function say(text) {
    note.textContent = text;
    note.hidden = false;
  }

  // ---- display: the screen in whole device pixels, as large as fits beside the pad ----
  // Each game pixel is k device pixels square, so at any devicePixelRatio the pixels are even.
  // With a touch screen the pad goes below the screen in portrait and either side of it in
  // landscape, at least 44 CSS pixels a button, growing into the room the screen leaves.
  const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  if (touch) document.body.classList.add('touch');
  const dpad = document.getElementById('dpad');
  const actions = document.getElementById('actions');
  const help = document.getElementById('help');
  const EDGE = 10;  // from the viewport's edges
  const SPACE = 12;  // between the screen and the pad, and between the pad's halves
  // The pad's measures at unit size; the unit runs from where Start is 44 px tall to 1.4.
  const CELL = 52;
  const GAP = 8;
  const ROUND = 58;
  const PILL = { width: 84, height: 46 };
  const UNIT_MIN = 44 / PILL.height;
  const UNIT_MAX = 1.4;
  const DPAD_SIZE = 3 * CELL + 2 * GAP;
  const ACTIONS = { width: 2 * ROUND + GAP, height: 1.5 * ROUND + GAP + PILL.height };

  function place(element, x, y, width, height) {
    element.style.left = x + 'px';
    element.style.top = y + 'px';
    element.style.width = width + 'px';
    element.style.height = height + 'px';
  }
  function placePad(unit, dpadX, dpadY, actionsX, actionsY) {
    const cell = CELL * unit;
    const step = (CELL + GAP) * unit;
    place(dpad, dpadX, dpadY, DPAD_SIZE * unit, DPAD_SIZE * unit);
    place(document.getElementById('up'), step, 0, cell, cell);
    place(document.getElementById('left'), 0, step, cell, cell);
    place(document.getElementById('right'), 2 * step, step, cell, cell);
    place(document.getElementById('down'), step, 2 * step, cell, cell);
    const round = ROUND * unit;
    place(actions, actionsX, actionsY, ACTIONS.width * unit, ACTIONS.height * unit);
    place(document.getElementById('b'), 0, round / 2, round, round);
    place(document.getElementById('a'), round + GAP * unit, 0, round, round);
    place(document.getElementById('start'), (ACTIONS.width - PILL.width) * unit / 2,
      (1.5 * ROUND + GAP) * unit, PILL.width * unit, PILL.height * unit);
  }

  // The largest whole k whose screen fits `room` (a function of the screen's CSS size), or 0.
  function largestWhole(ratio, room) {
    let k = Math.floor(Math.max(window.innerWidth, window.innerHeight) * ratio / WIDTH) + 1;
    while (k > 0 && !room(WIDTH * k / ratio, HEIGHT * k / ratio)) k -= 1;
    return k;
  }

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth;
    const height = window.innerHeight;
    const landscape = touch && width > height;
    // The room the pad needs at its smallest, beside or below a screen of w x h.
    const room = !touch ? (w, h) => w <= width && h <= height
      : landscape ? (w, h) => h <= height && (width - w) / 2 >= EDGE + SPACE + DPAD_SIZE * UNIT_MIN &&
          height >= 2 * EDGE + DPAD_SIZE * UNIT_MIN
        : (w, h) => w <= width && width >= 2 * EDGE + SPACE + (DPAD_SIZE + ACTIONS.width) * UNIT_MIN &&
          h + SPACE + DPAD_SIZE * UNIT_MIN + EDGE <= height;
    const k = largestWhole(ratio, room);
    let screenWidth;
    let screenHeight;
    if (k > 0) {
      screenWidth = WIDTH * k / ratio;
      screenHeight = HEIGHT * k / ratio;
    } else {
      // Smaller than one device pixel a game pixel: the largest scale that fits.
      const padBelow = touch && !landscape ? SPACE + DPAD_SIZE * UNIT_MIN + EDGE : 0;
      const padBeside = landscape ? 2 * (EDGE + SPACE + DPAD_SIZE * UNIT_MIN) : 0;
      const scale = Math.max(0.1, Math.min((width - padBeside) / WIDTH, (height - padBelow) / HEIGHT));
      screenWidth = WIDTH * scale;
      screenHeight = HEIGHT * scale;
    }
    // On a whole device pixel, so no game pixel is split.
    const snap = (value) => Math.round(value * ratio) / ratio;
    let x = snap((width - screenWidth) / 2);
    let y = snap((height - screenHeight) / 2);
    if (touch && landscape) {
      const side = (width - screenWidth) / 2;
      const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX, (side - EDGE - SPACE) / DPAD_SIZE,
        (height - 2 * EDGE) / DPAD_SIZE));
      const dpadSize = DPAD_SIZE * unit;
      placePad(unit, (side - SPACE - dpadSize) / 2 + EDGE / 2, (height - dpadSize) / 2,
        width - side + SPACE + (side - SPACE - ACTIONS.width * unit) / 2 - EDGE / 2,
        (height - ACTIONS.height * unit) / 2);
    } else if (touch) {
      const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX,
        (width - 2 * EDGE - SPACE) / (DPAD_SIZE + ACTIONS.width),
        (height - screenHeight - SPACE - EDGE) / DPAD_SIZE));
      const padHeight = DPAD_SIZE * unit;
      // What height is left is shared above, between and below.
      const spare = Math.max(0, height - screenHeight - SPACE - padHeight - EDGE);
      y = snap(spare / 3);
      const padY = y + screenHeight + SPACE + spare / 3;
      const halves = width - 2 * EDGE - (DPAD_SIZE + ACTIONS.width) * unit;
      placePad(unit, EDGE + halves / 4, padY, width - EDGE - halves / 4 - ACTIONS.width * unit,
        padY + (padHeight - ACTIONS.height * unit) / 2);
    }
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    canvas.style.width = screenWidth + 'px';
    canvas.style.height = screenHeight + 'px';
    // The keys' help under the screen where a keyboard plays and there is room; else for screen
    // readers only.
    help.removeAttribute('style');
    help.classList.toggle('unseen', touch);
    if (!touch) {
      const helpWidth = Math.min(width - 2 * EDGE, 480);
      help.style.left = (width - helpWidth) / 2 + 'px';
      help.style.top = y + screenHeight + SPACE + 'px';
      help.style.width = helpWidth + 'px';
      if (y + screenHeight + SPACE + help.offsetHeight > height) {
        help.removeAttribute('style');
        help.classList.add('unseen');
      }
    }
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- sound: silent until the first key or touch lets the page start audio ----
  let audio = null;
  let playing = null;
  // A running audio context costs the browser a few per cent of a core even when silent, so after
  // a while without sound it is suspended, and the next clip (or key, or touch) resumes it; a clip
  // started meanwhile plays as the context comes back.
  const AUDIO_REST = 3000;  // ms of silence before the context is suspended
  let audioAllowed = false;  // the context has run once: the browser lets it play
  let audioRestTimer = 0;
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
  for (const type of ['keydown', 'pointerdown', 'pointerup', 'touchend']) {
    window.addEventListener(type, unlockAudio, { capture: true, passive: true });
  }

  // ---- the game's clock: one wait to each frame's start ----
  // A timer goes to the nearest whole millisecond of the moment; when that is early, the rest is
  // waited by messages. After a touch starts on a control that takes no gestures, the browser
  // holds the page's timers back for about 100 ms while it serves the touch, so for a while after
  // one the wait goes by animation frames and, in the last frame's time, by messages, which it
  // does not hold back.
  const TOUCH_HOLD = 150;  // ms after a touch starts that timers may be held back (about 100)
  const SPIN = 1;  // ms before the moment from which messages wait
  const FRAME = 17;  // ms an animation frame may take
  let touchedAt = -Infinity;
  let sleeper = null;  // { until, wake, timer, frame }
  const clockChannel = new MessageChannel();
  function wakeCheck() {
    const sleeping = sleeper;
    if (sleeping === null) return;
    clearTimeout(sleeping.timer);
    cancelAnimationFrame(sleeping.frame);
    const now = performance.now();
    const left = sleeping.until - now;
    if (left <= 0) {
      sleeper = null;
      sleeping.wake();
      return;
    }
    const touched = now - touchedAt < TOUCH_HOLD;
    if (left <= SPIN || (touched && left <= FRAME)) {
      clockChannel.port2.postMessage(0);
      return;
    }
    sleeping.timer = setTimeout(wakeCheck, Math.round(left));
    if (touched) sleeping.frame = requestAnimationFrame(wakeCheck);
  }
  clockChannel.port1.onmessage = wakeCheck;
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    touchedAt = performance.now();
    wakeCheck();  // a timer already set may now be held back
  }, { capture: true, passive: true });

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
    // The screen in words: the canvas's label, and what changed for the live region to announce.
    describe(label, live) {
      canvas.setAttribute('aria-label', label);
      if (said.textContent !== live) said.textContent = live;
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
      if (audio === null || !audioAllowed) {
        page.sound.silent += 1;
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
      page.sound.played += 1;
    },
    stop() {
      if (playing === null) return;
      playing.onended = null;
      playing.stop();
      playing.disconnect();
      playing = null;
      restAudioLater();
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
    // Resolves once performance.now() has reached `until`.
    sleepUntil(until) {
      return new Promise((wake) => {
        sleeper = { until, wake, timer: 0, frame: 0 };
        wakeCheck();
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
      document.getElementById('again').focus();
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

  // ---- touch buttons: the button under each finger is the one held ----
  // A thumb rolls from one arrow to the next without lifting: the arrow it reaches is pressed and
  // the one it left let go. Between buttons of the same half (the pad's corners and middle, the
  // gaps) the finger keeps what it holds; off its half it holds nothing.
  const fingers = new Map();  // pointer id -> { cluster, button or null }
  function buttonAt(cluster, x, y) {
    const slack = GAP / 2;
    for (const button of cluster.querySelectorAll('button')) {
      const box = button.getBoundingClientRect();
      if (x >= box.left - slack && x <= box.right + slack && y >= box.top - slack && y <= box.bottom + slack) {
        return button;
      }
    }
    const box = cluster.getBoundingClientRect();
    const inside = x >= box.left - GAP && x <= box.right + GAP && y >= box.top - GAP && y <= box.bottom + GAP;
    return inside ? undefined : null;  // undefined: keep what is held
  }
  // The game's functions exist once the runtime is up; a touch before then plays nothing.
  let runtimeReady = false;
  function hold(finger, button) {
    if (finger.button === button || !runtimeReady) return;
    if (finger.button !== null) {
      const old = finger.button;
      finger.button = null;
      if (!Array.from(fingers.values()).some((other) => other.button === old)) old.classList.remove('held');
      Module._rz_touch(Number(old.dataset.button), 0);
    }
    if (button !== null) {
      finger.button = button;
      button.classList.add('held');
      Module._rz_touch(Number(button.dataset.button), 1);
    }
  }
  for (const cluster of [dpad, actions]) {
    cluster.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (fingers.has(event.pointerId)) return;
      // The browser would keep a touch's events on the button it began on.
      if (event.target.hasPointerCapture(event.pointerId)) event.target.releasePointerCapture(event.pointerId);
      const finger = { cluster, button: null };
      fingers.set(event.pointerId, finger);
      hold(finger, buttonAt(cluster, event.clientX, event.clientY) || null);
    });
    cluster.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  window.addEventListener('pointermove', (event) => {
    const finger = fingers.get(event.pointerId);
    if (!finger) return;
    const button = buttonAt(finger.cluster, event.clientX, event.clientY);
    if (button !== undefined) hold(finger, button);
  });
  function lift(event) {
    const finger = fingers.get(event.pointerId);
    if (!finger) return;
    hold(finger, null);
    fingers.delete(event.pointerId);
  }
  window.addEventListener('pointerup', lift);
  window.addEventListener('pointercancel', lift);

  // ---- direct touch: a tap on the screen itself, or a swipe, which the game plays as keys ----
  // The device plans the key taps a player would make for what lies under the finger
  // (platform/view/touch_plan.h); a finger that travels a swipe's length is one arrow instead.
  const SWIPE = 12;  // in the screen's pixels: over half a board cell
  let screenFinger = null;
  function screenPoint(event) {
    const box = canvas.getBoundingClientRect();
    return { x: (event.clientX - box.left) * WIDTH / box.width, y: (event.clientY - box.top) * HEIGHT / box.height };
  }
  // A finger or a pen only: a mouse click, which may only focus the page, plays nothing.
  canvas.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary || event.button > 0 || event.pointerType === 'mouse' || !runtimeReady) return;
    event.preventDefault();
    screenFinger = { id: event.pointerId, start: screenPoint(event) };
  });
  canvas.addEventListener('pointerup', (event) => {
    if (screenFinger === null || screenFinger.id !== event.pointerId) return;
    const { start } = screenFinger;
    screenFinger = null;
    const end = screenPoint(event);
    const dx = end.x - start.x;
    const dy = end.y - start.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) >= SWIPE) {
      Module._rz_screen_swipe(Math.abs(dx) > Math.abs(dy) ? (dx < 0 ? 2 : 3) : (dy < 0 ? 0 : 1));
    } else {
      Module._rz_screen_tap(Math.floor(start.x), Math.floor(start.y));
    }
  });
  canvas.addEventListener('pointercancel', () => { screenFinger = null; });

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
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then((registration) => {
      // A worker that fails to install (the host sends other files than this build's) leaves
      // past players on the version they have: say so, once.
      let told = false;
      const watch = (worker) => {
        if (worker === null) return;
        let before = worker.state;
        worker.addEventListener('statechange', () => {
          // Redundant straight from installing: its install failed, not a newer worker's turn.
          const failed = worker.state === 'redundant' && before === 'installing';
          before = worker.state;
          if (!failed || told) return;
          told = true;
          say('The host sends files other than this build\'s: the site could not be updated.');
        });
      };
      watch(registration.installing);
      registration.addEventListener('updatefound', () => watch(registration.installing));
    }, (error) => {
      console.warn('razezade: the game cannot be kept for offline play: ' + error.message);
    });
  }
  document.getElementById('reload').addEventListener('click', () => window.location.reload());
  document.getElementById('later').addEventListener('click', () => {
    document.getElementById('update').hidden = true;
  });

  window.Module = {
    canvas,
    page,
    preRun: [prepareFiles],
    onRuntimeInitialized: () => { runtimeReady = true; },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
}());
