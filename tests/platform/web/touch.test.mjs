// Direct touch in phone emulation: a tap on the title, on a level in the list and on a board cell,
// and a swipe, each played as the key taps a player would make. The session's keys are exactly
// those taps, and its resting frames are the headless screenshots of that key script.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertMatchesHeadless, captureCanvas, openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

// A point of the screen, in its own pixels, where the page shows it.
async function onScreen(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 176, y: box.y + (y + 0.5) * box.height / 220, id: 1 };
}

test('a tap on the title, a list row and a board cell, and a swipe, are the keys a player would press', async () => {
  const context = await shared.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  const { page, problems } = await openGame(context, shared.site.url);
  const cdp = await context.newCDPSession(page);
  const tap = async (x, y) => {
    const finger = await onScreen(page, x, y);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
  };
  const captures = [];
  const rest = async (frames) => {
    await waitFrames(page, frames);
    captures.push(await captureCanvas(page));
  };
  await waitForCopies(page, 6);
  await tap(88, 110);  // the title: B
  await rest(6);
  await tap(30, 38 + 4 * 33 + 8);  // the list's bottom row, level 4: Down, Down, B
  await rest(12);
  await tap(3 * 22 + 11, 2 * 22 + 11);  // cell (3, 2): Right three times, Down twice, Start
  await rest(50);
  // A swipe to the left: one Left.
  const from = await onScreen(page, 120, 100);
  const to = await onScreen(page, 80, 104);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ ...from, x: (from.x + to.x) / 2 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [to] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [to] });
  await rest(10);

  const script = await page.evaluate(() => Module.page.script());
  const keys = script.split('\n').filter((line) => / down /.test(line)).map((line) => line.split(' ')[2]);
  assert.deepEqual(keys, ['b', 'down', 'down', 'b', 'right', 'right', 'right', 'down', 'down', 'start', 'left'], script);
  const trace = assertMatchesHeadless(assert, script, captures);
  const screens = captures.map((capture) => trace.get(capture.frame));
  assert.equal(screens[0].screen, 1, 'the title went to the level select');
  assert.deepEqual([screens[1].screen, screens[1].level], [2, 4], 'the bottom row\'s level 4 is in play');
  assert.deepEqual([screens[2].selector[0], screens[2].selector[1], screens[2].flips], [66, 44, 1], 'cell (3, 2) flipped');
  assert.deepEqual([screens[3].selector[0], screens[3].selector[1]], [44, 44], 'the swipe moved one cell left');
  assert.deepEqual(problems, []);
  await context.close();
});
