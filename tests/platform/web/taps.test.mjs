// Phone taps as short as a finger's: every one reaches the game as one press, the frames keep the
// game's period with the page idle and with a finger held, in Chromium's phone emulation.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertMatchesHeadless, captureCanvas, openGame, sleep, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();
const PHONE = { hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 };
const PERIOD = 31;  // ms: a frame starts once more than 30 have passed since the last began

// A finger on a touch button for `ms` milliseconds, through Chromium's own touch input.
async function touchFor(page, cdp, id, ms) {
  const box = await page.locator('#' + id).boundingBox();
  const finger = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
  await sleep(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
}

// Each tap and what it must have done once, in the headless trace of the session.
const TAPS = [
  { key: 'b', ms: 20, then: (t) => t.screen === 1 && t.listTop === 0 },
  { key: 'down', ms: 20, then: (t) => t.listTop === 1 },
  { key: 'down', ms: 30, then: (t) => t.listTop === 2 },
  { key: 'down', ms: 50, then: (t) => t.listTop === 3 },
  { key: 'up', ms: 20, then: (t) => t.listTop === 2 },
  { key: 'up', ms: 30, then: (t) => t.listTop === 1 },
  { key: 'up', ms: 50, then: (t) => t.listTop === 0 },
  { key: 'start', ms: 20, then: (t) => t.screen === 2 && t.level === 2 && t.flips === 0 },
  { key: 'right', ms: 20, then: (t) => t.selector[0] === 22 },
  { key: 'right', ms: 30, then: (t) => t.selector[0] === 44 },
  { key: 'right', ms: 50, then: (t) => t.selector[0] === 66 },
  { key: 'left', ms: 20, then: (t) => t.selector[0] === 44 },
  { key: 'left', ms: 30, then: (t) => t.selector[0] === 22 },
  { key: 'left', ms: 50, then: (t) => t.selector[0] === 0 },
  { key: 'down', ms: 20, then: (t) => t.selector[1] === 22 },
  { key: 'up', ms: 20, then: (t) => t.selector[1] === 0 },
  { key: 'down', ms: 30, then: (t) => t.selector[1] === 22 },
  { key: 'up', ms: 30, then: (t) => t.selector[1] === 0 },
  { key: 'down', ms: 50, then: (t) => t.selector[1] === 22 },
  { key: 'up', ms: 50, then: (t) => t.selector[1] === 0 },
  { key: 'start', ms: 30, then: (t) => t.flips === 1 },
  { key: 'start', ms: 50, then: (t) => t.flips === 2 },
  { key: 'b', ms: 30, then: (t) => t.screen === 0 },
  { key: 'b', ms: 50, then: (t) => t.screen === 1 },
];

test('touch taps of 20, 30 and 50 ms on B, Start and each arrow are each taken once', async () => {
  const context = await shared.browser.newContext(PHONE);
  const { page, problems } = await openGame(context, shared.site.url);
  const cdp = await context.newCDPSession(page);
  await waitForCopies(page, 6);
  const captures = [];
  for (const tap of TAPS) {
    await touchFor(page, cdp, tap.key, tap.ms);
    await waitFrames(page, 8);  // a move takes four frames
    captures.push(await captureCanvas(page));
  }
  const script = await page.evaluate(() => Module.page.script());
  const trace = assertMatchesHeadless(assert, script, captures);
  TAPS.forEach((tap, i) => {
    const state = trace.get(captures[i].frame);
    assert.ok(tap.then(state), `tap ${i + 1}, ${tap.key} for ${tap.ms} ms: ${JSON.stringify(state)}`);
  });
  // Each tap is one press and one release, the release at least a frame after the press.
  const lines = script.split('\n').filter((line) => /^\d+ (down|up) /.test(line));
  assert.equal(lines.length, 2 * TAPS.length, script);
  for (let i = 0; i < lines.length; i += 2) {
    const [downFrame, down, key] = lines[i].split(' ');
    const [upFrame, up, upKey] = lines[i + 1].split(' ');
    assert.deepEqual([down, up, upKey], ['down', 'up', key], lines.slice(i, i + 2).join(' / '));
    assert.ok(Number(upFrame) > Number(downFrame), `a frame saw ${key} down: ${lines[i]} / ${lines[i + 1]}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// The times of the next `count` display copies on the game's clock, as the page is told of them:
// at rest the frames that change nothing are run together when the next change is due, each on
// its own time.
async function copyTimes(page, count) {
  await page.evaluate(() => {
    window.copyTimes = [];
    if (window.copyTimesTaken) return;
    window.copyTimesTaken = true;
    const copied = Module.page.copied;
    Module.page.copied = (copies, at) => {
      window.copyTimes.push(at);
      copied(copies, at);
    };
  });
  await page.waitForFunction((n) => window.copyTimes.length >= n, count, { timeout: 20000, polling: 50 });
  return page.evaluate(() => window.copyTimes);
}

// A loaded 2-core machine may be late with a frame now and then, never early on the whole: the
// median period within 5 % of the game's, and no run of frames faster than the game's rule.
function assertGamePeriod(times, what) {
  const periods = times.slice(1).map((time, i) => time - times[i]).sort((a, b) => a - b);
  const median = periods[Math.floor(periods.length / 2)];
  assert.ok(Math.abs(median - PERIOD) <= PERIOD * 0.05, `${what}: the median frame period is ${median.toFixed(2)} ms`);
  const span = times[times.length - 1] - times[0];
  assert.ok(span >= (times.length - 1) * PERIOD - 2, `${what}: ${times.length} frames in ${span.toFixed(1)} ms`);
}

test('the frames keep the game\'s period, idle and with a finger held', async () => {
  const context = await shared.browser.newContext(PHONE);
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  assertGamePeriod(await copyTimes(page, 64), 'idle');
  // Start does nothing on the title: the finger stays down the whole time.
  const cdp = await context.newCDPSession(page);
  const box = await page.locator('#start').boundingBox();
  const finger = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
  assertGamePeriod(await copyTimes(page, 64), 'a finger held');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
  assert.deepEqual(problems, []);
  await context.close();
});
