// Playing a level in the browser by keyboard, by the touch buttons and by a gamepad: the canvas
// at every resting point equals the headless device's screenshot of the same session.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { checkSession, GAMEPAD_SCRIPT, gamepad, keyboard, playLevelZero, touchscreen } from './drive.mjs';
import { openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

test('by keyboard: level 0 played and solved, every resting frame the headless one; sound after the first key',
  async () => {
    const context = await shared.browser.newContext();
    const { page, problems, foreign } = await openGame(context, shared.site.url);
    await waitForCopies(page, 6);
    const before = await page.evaluate(() => ({ ...Module.page.sound }));
    assert.equal(before.played, 0, 'no sound before a gesture');
    assert.ok(before.silent >= 1, 'the title\'s start-up sound went silent, without an error');
    const captures = await playLevelZero(page, keyboard(page));
    await checkSession(page, captures);
    const sound = await page.evaluate(() => ({ ...Module.page.sound }));
    assert.ok(sound.played >= 3, `select, select and click sounds played after the first key (${sound.played})`);
    assert.deepEqual(problems, []);
    assert.deepEqual(foreign, []);
    await context.close();
  });

test('by the touch buttons: the same session through touches', async () => {
  const context = await shared.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 760 } });
  const { page, problems } = await openGame(context, shared.site.url);
  assert.ok(await page.locator('#controls').isVisible(), 'touch devices show the buttons');
  const captures = await playLevelZero(page, await touchscreen(page));
  await checkSession(page, captures);
  const sound = await page.evaluate(() => ({ ...Module.page.sound }));
  assert.ok(sound.played >= 3, `the first touch let the sounds play (${sound.played} played)`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('by a gamepad: the same session through its buttons and left stick', async () => {
  const context = await shared.browser.newContext();
  await context.addInitScript(GAMEPAD_SCRIPT);
  const { page, problems } = await openGame(context, shared.site.url);
  assert.ok(!(await page.locator('#controls').isVisible()), 'no touch buttons without a touch screen');
  const captures = await playLevelZero(page, gamepad(page));
  await checkSession(page, captures);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a clip cuts off the one before it, and stopping is immediate', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await page.keyboard.press('c');  // a key the game does not use, as the first gesture
  await page.waitForFunction(() => Module.page.audioState() === 'running', null, { polling: 20 });
  const counts = await page.evaluate(() => {
    const second = new Uint8Array(22050 * 2);  // a second of silence, 16-bit mono
    const before = { ...Module.page.sound };
    Module.page.play(second, 1, 22050, 16);
    Module.page.play(second, 1, 22050, 16);
    const cut = Module.page.sound.stopped - before.stopped;
    Module.page.stop();
    return { played: Module.page.sound.played - before.played, cut, stopped: Module.page.sound.stopped - before.stopped };
  });
  assert.deepEqual(counts, { played: 2, cut: 1, stopped: 2 });
  assert.deepEqual(problems, []);
  await context.close();
});

test('a silent audio context rests after a while, and the next clip wakes it and plays', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await page.keyboard.press('c');
  await page.waitForFunction(() => Module.page.audioState() === 'running', null, { polling: 20 });
  await page.waitForFunction(() => Module.page.audioState() === 'suspended', null, { polling: 100, timeout: 10000 });
  const played = await page.evaluate(() => {
    const before = Module.page.sound.played;
    Module.page.play(new Uint8Array(2205 * 2), 1, 22050, 16);
    return Module.page.sound.played - before;
  });
  assert.equal(played, 1, 'the clip was played, not dropped as silent');
  await page.waitForFunction(() => Module.page.audioState() === 'running', null, { polling: 20 });
  assert.deepEqual(problems, []);
  await context.close();
});

const keyEvents = (script) => script.split('\n').filter((line) => /^\d+ (down|up) /.test(line)).map((line) => line.replace(/^\d+ /, ''));

test('key repeat and two fingers at once reach the game in the order they happened', async () => {
  const context = await shared.browser.newContext({ hasTouch: true });
  const { page } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  for (let i = 0; i < 3; i += 1) await page.keyboard.down('ArrowLeft');  // the second and third repeat
  await waitFrames(page, 1);
  await page.keyboard.up('ArrowLeft');
  const touch = await touchscreen(page);
  await touch.press('right');
  await waitFrames(page, 1);
  await touch.press('start');
  await waitFrames(page, 1);
  await touch.release('start');
  await waitFrames(page, 1);
  await touch.release('right');
  await waitFrames(page, 2);
  assert.deepEqual(keyEvents(await page.evaluate(() => Module.page.script())),
    ['down left', 'down left', 'down left', 'up left', 'down right', 'down start', 'up start', 'up right']);
  await context.close();
});

test('only frames that changed are drawn', async () => {
  const context = await shared.browser.newContext();
  const { page } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  const before = await page.evaluate(() => ({ ...Module.page }));
  await waitFrames(page, 20);
  const after = await page.evaluate(() => ({ ...Module.page }));
  assert.ok(after.copies >= before.copies + 20);
  assert.equal(after.presented, before.presented, 'the title does not change, so nothing is drawn');
  await page.keyboard.down('b');
  await waitFrames(page, 3);
  assert.ok(await page.evaluate(() => Module.page.presented) > after.presented, 'the level select is drawn');
  await context.close();
});

test('keys held on two sources: the game key goes up only when the last lets go', async () => {
  const context = await shared.browser.newContext({ hasTouch: true });
  const { page } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  const touch = await touchscreen(page);
  await touch.press('b');
  await page.keyboard.down('b');
  await waitFrames(page, 2);
  await touch.release('b');
  await waitFrames(page, 2);
  await page.keyboard.up('b');
  await waitFrames(page, 2);
  // Each key-down goes through; only the second release lets the game key go.
  assert.deepEqual(keyEvents(await page.evaluate(() => Module.page.script())), ['down b', 'down b', 'up b']);
  await context.close();
});
