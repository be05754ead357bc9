// At rest the page runs the game ahead on a copy of its memory (a probe) to find the next frame
// that changes anything, sleeps until then or until input, and runs the frames it slept through
// at once. Random sessions, with probes and without (?probes=off), must give the frames the
// headless device gives for the same keys, and nothing a probe does may reach the screen, the
// speakers, storage or the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertMatchesHeadless, captureCanvas, openGame, sleep, useBrowserAndSite, waitForCopies } from './support.mjs';

const shared = useBrowserAndSite();

// Before the page's code: every call that a player could see, hear or find stored, or that would
// wake the page, is noted if it comes while a probe runs.
const WATCH_PROBES = () => {
  window.probeCalls = [];
  const watch = (owner, names, what) => {
    if (!owner) return;
    for (const name of names) {
      const descriptor = Object.getOwnPropertyDescriptor(owner, name);
      if (!descriptor) continue;
      const wrap = (original) => function (...args) {
        if (window.Module && Module.probing) window.probeCalls.push(`${what}.${name}`);
        return original.apply(this, args);
      };
      if (typeof descriptor.value === 'function') {
        Object.defineProperty(owner, name, { ...descriptor, value: wrap(descriptor.value) });
      } else if (descriptor.set) {
        Object.defineProperty(owner, name, { ...descriptor, set: wrap(descriptor.set) });
      }
    }
  };
  watch(CanvasRenderingContext2D.prototype, ['putImageData', 'drawImage', 'fillRect', 'clearRect'], 'canvas');
  watch(Element.prototype, ['setAttribute', 'removeAttribute'], 'element');
  watch(Node.prototype, ['textContent', 'appendChild'], 'node');
  const audio = window.AudioContext || window.webkitAudioContext;
  if (audio) watch(audio.prototype, ['createBuffer', 'createBufferSource', 'resume', 'suspend'], 'audio');
  watch(window.AudioScheduledSourceNode && AudioScheduledSourceNode.prototype, ['start', 'stop'], 'audio');
  watch(window.IDBFactory && IDBFactory.prototype, ['open', 'deleteDatabase'], 'indexedDB');
  watch(window.IDBDatabase && IDBDatabase.prototype, ['transaction'], 'indexedDB');
  watch(window.IDBObjectStore && IDBObjectStore.prototype, ['put', 'add', 'delete', 'clear'], 'indexedDB');
  watch(window.LockManager && LockManager.prototype, ['request', 'query'], 'locks');
  watch(Navigator.prototype, ['getGamepads', 'vibrate'], 'navigator');
  watch(window, ['setTimeout', 'setInterval', 'requestAnimationFrame', 'postMessage'], 'window');
  watch(MessagePort.prototype, ['postMessage'], 'port');
  watch(console, ['log', 'warn', 'error'], 'console');
};

// The files, once the runtime has made them: a probe must neither read nor write them.
async function watchFiles(page) {
  await page.evaluate(() => {
    const FS = Module.FS;
    for (const name of ['open', 'read', 'write', 'llseek', 'close', 'unlink', 'rename', 'writeFile', 'syncfs']) {
      const original = FS[name];
      FS[name] = function (...args) {
        if (Module.probing) window.probeCalls.push(`FS.${name}`);
        return original.apply(this, args);
      };
    }
  });
}

function randomFrom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const KEYS = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', b: 'b', start: 'Enter' };

// Into play (B, B), then taps of random keys (B now and then, so the list and the title come
// back), short gaps between most and a long rest after every fourth, long enough for the page to
// sleep; the canvas is taken at each long rest, mid-sleep, and at the end.
async function randomSession(page, seed) {
  const random = randomFrom(seed);
  const captures = [];
  const keys = ['b', 'b'];
  for (let i = 0; i < 14; i += 1) {
    const others = ['up', 'down', 'left', 'right', 'start', 'up', 'down', 'left', 'right', 'start', 'b'];
    keys.push(others[Math.floor(random() * others.length)]);
  }
  await waitForCopies(page, 6);
  for (let i = 0; i < keys.length; i += 1) {
    await page.keyboard.down(KEYS[keys[i]]);
    await sleep(15 + random() * 90);
    await page.keyboard.up(KEYS[keys[i]]);
    if (i % 4 === 3) {
      await sleep(1300 + random() * 1500);
      captures.push(await captureCanvas(page));
    } else {
      await sleep(random() * 200);
    }
  }
  await sleep(1500);
  captures.push(await captureCanvas(page));
  return captures;
}

for (const [mode, query] of [['with probes', ''], ['without probes', '?probes=off']]) {
  test(`a random session ${mode}: every frame taken the headless one for the same keys; a probe touches nothing`,
    async () => {
      const context = await shared.browser.newContext();
      await context.addInitScript(WATCH_PROBES);
      const { page, problems } = await openGame(context, shared.site.url + query);
      await waitForCopies(page, 3);
      await watchFiles(page);
      const captures = await randomSession(page, 24 + query.length);
      const script = await page.evaluate(() => Module.page.script());
      const trace = assertMatchesHeadless(assert, script, captures);
      const seen = await page.evaluate(() => ({ probes: Module.probes || 0, calls: window.probeCalls }));
      assert.deepEqual(seen.calls, [], 'nothing outside the game is touched while a probe runs');
      if (query === '') {
        assert.ok(seen.probes >= 4, `the page probed at its rests (${seen.probes} probes)`);
      } else {
        assert.equal(seen.probes, 0);
      }
      const screens = new Set(captures.map((capture) => trace.get(capture.frame).screen));
      assert.ok(screens.size >= 2, `the session saw more than one screen (${[...screens]})`);
      assert.deepEqual(problems, []);
      await context.close();
    });
}

test('at rest the page sleeps until the picture changes: the title\'s frames come in bursts, each on its own time; a key after a sleep shows as in use', async () => {
  const context = await shared.browser.newContext();
  // Before the page's handlers: when each key came.
  await context.addInitScript(() => {
    window.keyAt = null;
    window.addEventListener('keydown', () => { window.keyAt = performance.now(); }, { capture: true });
  });
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  // The first key lets the page start its audio, which takes a while: one the game does not use.
  await page.keyboard.press('c');
  await page.evaluate(() => {
    window.copies = [];
    const copied = Module.page.copied;
    Module.page.copied = (copies, at) => {
      window.copies.push({ copies, at, now: performance.now(), presented: Module.page.presented });
      copied(copies, at);
    };
  });
  await sleep(6000);
  const resting = await page.evaluate(() => window.copies);
  // Frames run in bursts, but each has its time on the game's clock, more than 30 ms after the
  // one before (the loop's rule), and none runs before its time.
  const bursts = resting.filter((copy, i) => i > 0 && copy.now - resting[i - 1].now > 500);
  assert.ok(bursts.length >= 1, 'the page slept between bursts of frames');
  for (let i = 1; i < resting.length; i += 1) {
    assert.equal(resting[i].copies, resting[i - 1].copies + 1);
    const period = resting[i].at - resting[i - 1].at;
    assert.ok(period > 30, `frame ${resting[i].copies} ${period.toFixed(2)} ms after the one before`);
    assert.ok(resting[i].at <= resting[i].now + 0.01, `frame ${resting[i].copies} ran before its time`);
  }
  // B just after a burst, early in a sleep of seconds: the key ends the sleep. It is dispatched
  // by the first frame presented after it, taken by the next and the list drawn by the one after,
  // as in use, and those frames run on their time, not at the end of the sleep.
  const burst = await page.evaluate(() => window.copies.length);
  await page.waitForFunction((n) => window.copies.length > n + 1, burst, { polling: 20, timeout: 10000 });
  await sleep(200);
  const before = await page.evaluate(() => Module.page.presented);
  await page.keyboard.down('b');
  await page.waitForFunction((n) => Module.page.presented > n, before, { polling: 50 });
  await page.keyboard.up('b');
  const { copies, keyAt } = await page.evaluate(() => ({ copies: window.copies, keyAt: window.keyAt }));
  const after = copies.filter((copy) => copy.at >= keyAt);
  const shown = after.findIndex((copy) => copy.presented > before);
  assert.ok(shown >= 0 && shown <= 2, `the list shows in frame ${shown + 1} after the key`);
  const late = after[shown].now - after[shown].at;
  assert.ok(late < 1000, `the list was drawn ${late.toFixed(0)} ms after its frame's time`);
  assert.deepEqual(problems, []);
  await context.close();
});
