// The same game in every engine the suite drives (Chromium, Firefox ESR, WebKitGTK): it loads
// with no error, its canvas is the headless device's frame for frame, keys solve a level with the
// first key's sound heard, a record outlasts a reload, a second tab is refused, a reload with the
// server gone still plays, the frames keep the game's period, and touch plays.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { checkSession, keyboard, playLevelZero, tap } from './drive.mjs';
import { ENGINES, LACKS, launchEngine, sleep } from './engines.mjs';
import { assertMatchesHeadless, captureCanvas, SITE, startSite, waitForCopies, waitFrames } from './support.mjs';
import { serve } from '../../../tools/web/serve.mjs';

// Firefox opens its sound device only once a gesture allows the audio context, 0.6 to 0.9 s after
// the first key here (with PulseAudio): past the two frames a clip may wait, so that clip is dropped.
const FIREFOX_LATE_DEVICE = 'Firefox opens its sound device 0.6-0.9 s after the first gesture';

const recordsFile = (tab) => tab.evaluate(() => Array.from(Module.FS.readFile('/Graph/KQhighscore.dat')));
const storedEverything = (tab) => tab.waitForFunction(() => Module.page.syncs > 0 && !Module.page.storing());
const keptForOffline = (tab) => tab.waitForFunction(async () => {
  const registration = await navigator.serviceWorker.ready;
  return registration.active.state === 'activated' && navigator.serviceWorker.controller !== null;
}, null, { polling: 50 });

// The frame period the grid keeps, in ms, and how near the shown seconds must bring it.
const PERIOD = 31;
const PERIOD_SLACK = 0.05;
// The game's clock counts a second for each 30 frames it plays.
const FRAMES_A_SECOND = 30;

for (const name of ENGINES) {
  describe(name, () => {
    let engine = null;
    let site = null;
    before(async () => {
      site = await startSite();
      engine = await launchEngine(name);
    });
    after(async () => {
      await engine?.close();
      site?.server.close();
    });

    // Each test in a profile of its own, closed whatever happens.
    const withProfile = async (options, body) => {
      const profile = await engine.profile(options);
      try {
        return await body(profile);
      } finally {
        await profile.close();
      }
    };

    const lacks = LACKS[name];
    const lack = (what) => (lacks[what] ? ` (${lacks[what]})` : '');
    test(`${name}: loads with no error${lack('loadErrors')}; level 0 solved by keys, every resting frame the headless one`, () =>
      withProfile({}, async (profile) => {
        const tab = await profile.open(site.url);
        const captures = await playLevelZero(tab, keyboard(tab));
        await checkSession(tab, captures);
        assert.deepEqual(await tab.errors(), [], `no error in the page${lack('loadErrors')}`);
      }));

    test(`${name}: the first key's sound plays`, { todo: name === 'firefox' && FIREFOX_LATE_DEVICE }, () => withProfile({}, async (profile) => {
      const tab = await profile.open(site.url);
      await waitForCopies(tab, 6);
      const before = await tab.evaluate(() => ({ ...Module.page.sound }));
      assert.equal(before.played, 0, 'no sound before a gesture');
      // B on the title: the level select's sound, the first thing the game plays after a key.
      await tap(tab, keyboard(tab), 'b');
      await waitFrames(tab, 2);
      // Once the context runs a clip that waited for it has played or been dropped.
      await tab.waitForFunction(() => Module.page.audioState() === 'running', null, { timeout: 3000 });
      const sound = await tab.evaluate(() => ({ ...Module.page.sound, state: Module.page.audioState() }));
      assert.equal(sound.silent, before.silent, `no clip after the key went silent: ${JSON.stringify(sound)}`);
      assert.ok(sound.played >= 1, `the first key's clip played: ${JSON.stringify(sound)}`);
      assert.deepEqual(await tab.errors(), []);
    }));

    test(`${name}: a clip that came before the audio could start is dropped when it starts too late for it`,
      { skip: lacks.scriptWithoutGesture || false }, () => withProfile({}, async (profile) => {
        const tab = await profile.open(site.url);
        await waitForCopies(tab, 6);
        // A key-down the page makes itself is no gesture: the audio context is made but may not
        // run, and the clip played then waits for it.
        const before = await tab.evaluate(() => {
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'c' }));
          const counts = { ...Module.page.sound };
          Module.page.play(new Uint8Array(2205 * 2), 1, 22050, 16);
          return counts;
        });
        const count = (from) => tab.evaluate((from) => ({ state: Module.page.audioState(),
          played: Module.page.sound.played - from.played, silent: Module.page.sound.silent - from.silent }), from);
        assert.deepEqual(await count(before), { state: 'suspended', played: 0, silent: 0 }, 'the clip waits');
        await sleep(300);  // far more than the two frames a clip may wait
        await tab.press('c');  // a real gesture: the context runs
        await tab.waitForFunction(() => Module.page.audioState() === 'running', null, { timeout: 3000 });
        assert.deepEqual(await count(before), { state: 'running', played: 0, silent: 1 }, 'the late clip was dropped, not played late');
        const next = await tab.evaluate(() => {
          const played = Module.page.sound.played;
          Module.page.play(new Uint8Array(2205 * 2), 1, 22050, 16);
          return Module.page.sound.played - played;
        });
        assert.equal(next, 1, 'the next clip plays at once');
        assert.deepEqual(await tab.errors(), []);
      }));

    test(`${name}: a record survives a reload and shows in the level list`, () => withProfile({}, async (profile) => {
      const tab = await profile.open(site.url);
      const firstSession = await playLevelZero(tab, keyboard(tab));
      await checkSession(tab, firstSession);
      await storedEverything(tab);
      const saved = await recordsFile(tab);
      assert.equal(Buffer.from(saved).readInt32LE(4), 1, 'the one flip that solved level 0 is the record');
      await tab.reload();
      await waitForCopies(tab, 6);
      assert.deepEqual(await recordsFile(tab), saved, 'the records file came back from IndexedDB');
      const input = keyboard(tab);
      await tap(tab, input, 'b');
      await tap(tab, input, 'up');
      await tap(tab, input, 'up');
      await waitFrames(tab, 3);
      const list = await captureCanvas(tab);
      const script = await tab.script();
      const trace = assertMatchesHeadless(assert, script, [list], Buffer.from(saved));
      const shown = trace.get(list.frame);
      assert.deepEqual([shown.screen, shown.listTop], [1, -2], `level 0 in the list's middle row: ${script}`);
      assert.notDeepEqual(list.rgb, firstSession[2].rgb, 'the list shows the record');
      assert.deepEqual(await tab.errors(), []);
    }));

    test(`${name}: a second tab is refused while the first plays, and starts once it is gone`, () =>
      withProfile({}, async (profile) => {
        const first = await profile.open(site.url);
        await waitForCopies(first, 6);
        const second = await profile.open(site.url);
        await second.waitForFunction(() => Module.page.state === 'other-tab');
        assert.equal(await second.text('#ended-text'), 'RazezAde is already open in another tab');
        assert.equal(await second.evaluate(() => Module.page.copies), 0, 'no frame was drawn in the second tab');
        assert.equal(await first.evaluate(() => Module.page.state), 'running', 'the first tab plays on');
        assert.deepEqual(await first.errors(), []);
        await first.close();
        await second.click('#again');
        await waitForCopies(second, 6);
        assert.equal(await second.evaluate(() => Module.page.state), 'running');
        assert.deepEqual(await second.errors(), []);
      }));

    test(`${name}: after one visit a reload with the server gone loads and plays`, async () => {
      const own = await serve(SITE);
      try {
        await withProfile({}, async (profile) => {
          const tab = await profile.open(own.url);
          await waitForCopies(tab, 6);
          await keptForOffline(tab);
          await profile.offline();
          own.server.closeAllConnections();
          await new Promise((done) => own.server.close(done));
          await tab.reload();
          await waitForCopies(tab, 6);
          await tap(tab, keyboard(tab), 'b');
          await waitFrames(tab, 3);
          assertMatchesHeadless(assert, await tab.script(), [await captureCanvas(tab)]);
          assert.deepEqual(await tab.errors(), []);
        });
      } finally {
        own.server.closeAllConnections();
        own.server.close();
      }
    });

    test(`${name}: the frame period from the shown seconds, ten of them in a level, is ${PERIOD} ms`, () =>
      withProfile({}, async (profile) => {
        const tab = await profile.open(site.url);
        await waitForCopies(tab, 6);
        const input = keyboard(tab);
        await tap(tab, input, 'b');
        await tap(tab, input, 'b');  // level 2, the list's middle row, in play
        // When each shown second began: the canvas's label names the clock.
        await tab.evaluate(() => {
          window.rzSeconds = [];
          const canvas = document.getElementById('screen');
          new MutationObserver(() => {
            const match = /: (\d+) seconds?,/.exec(canvas.getAttribute('aria-label'));
            const seconds = match ? Number(match[1]) : null;
            const last = window.rzSeconds[window.rzSeconds.length - 1];
            if (seconds !== null && (!last || last.seconds !== seconds)) window.rzSeconds.push({ seconds, at: performance.now() });
          }).observe(canvas, { attributes: true, attributeFilter: ['aria-label'] });
        });
        await tab.waitForFunction(() => window.rzSeconds.length >= 12, null, { timeout: 20000, polling: 200 });
        // From the first whole second seen to the last.
        const ticks = (await tab.evaluate(() => window.rzSeconds)).slice(1);
        const first = ticks[0];
        const last = ticks[ticks.length - 1];
        const period = (last.at - first.at) / ((last.seconds - first.seconds) * FRAMES_A_SECOND);
        console.log(`# ${name}: frame period ${period.toFixed(3)} ms over ${last.seconds - first.seconds} shown seconds`);
        assert.ok(Math.abs(period - PERIOD) <= PERIOD_SLACK,
          `${period.toFixed(3)} ms a frame over ${last.seconds - first.seconds} shown seconds`);
        assert.deepEqual(await tab.errors(), []);
      }));

    test(`${name}: touch: the pad's B, then taps on the list's bottom row and on cells, one during another's walk${lack('touch')}${lack('emulation')}`, () =>
      withProfile({ viewport: { width: 390, height: 844 }, ratio: 2, touch: true }, async (profile) => {
        const tab = await profile.open(site.url);
        await waitForCopies(tab, 6);
        const captures = [];
        const rest = async (frames) => {
          await waitFrames(tab, frames);
          captures.push(await captureCanvas(tab));
        };
        const screen = await tab.box('#screen');
        const onScreen = (x, y) => [screen.x + (x + 0.5) * screen.width / 176, screen.y + (y + 0.5) * screen.height / 220];
        const fingerAt = async ([x, y], ms = 40) => {
          await tab.touchDown(x, y);
          await sleep(ms);
          await tab.touchUp();
        };
        const pad = await tab.box('#b');
        const keys = [];
        if (lacks.emulation) {
          // No touch screen to emulate: no pad is shown. The title is tapped instead of B.
          assert.equal(pad, null, 'no pad without a touch screen');
          await fingerAt(onScreen(88, 110));
        } else {
          assert.ok(pad, 'a touch screen shows the pad');
          await fingerAt([pad.x + pad.width / 2, pad.y + pad.height / 2]);
        }
        keys.push('b');
        await rest(6);
        await fingerAt(onScreen(30, 38 + 4 * 33 + 8));  // the list's bottom row, level 4: Down, Down, B
        keys.push('down', 'down', 'b');
        await rest(12);
        await fingerAt(onScreen(3 * 22 + 11, 2 * 22 + 11));  // cell (3, 2): Right three times, Down twice, Start
        keys.push('right', 'right', 'right', 'down', 'down', 'start');
        await rest(50);
        // Cell (7, 7), and (0, 0) while the selector is still on its way: both flip, in turn.
        await fingerAt(onScreen(7 * 22 + 11, 7 * 22 + 11));
        await sleep(300);
        await fingerAt(onScreen(11, 11));
        keys.push('right', 'right', 'right', 'right', 'down', 'down', 'down', 'down', 'down', 'start');
        keys.push('left', 'left', 'left', 'left', 'left', 'left', 'left', 'up', 'up', 'up', 'up', 'up', 'up', 'up', 'start');
        await rest(150);
        const script = await tab.script();
        assert.deepEqual(script.split('\n').filter((line) => / down /.test(line)).map((line) => line.split(' ')[2]),
          keys, `the keys of the taps${lack('touch')}: ${script}`);
        const trace = assertMatchesHeadless(assert, script, captures);
        const end = trace.get(captures[2].frame);
        assert.deepEqual([end.level, end.selector[0], end.selector[1], end.flips], [4, 66, 44, 1], 'cell (3, 2) of level 4 flipped');
        const last = trace.get(captures[3].frame);
        assert.deepEqual([last.selector[0], last.selector[1], last.flips], [0, 0, 3], 'cells (7, 7) and (0, 0) flipped');
        assert.deepEqual(await tab.errors(), []);
      }));
  });
}
