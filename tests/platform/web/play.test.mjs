// Playing a level in the browser by keyboard, by the touch buttons and by a gamepad: the canvas
// at every resting point equals the headless device's screenshot of the same session.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  assertMatchesHeadless, captureCanvas, openGame, useBrowserAndSite, solveLevel, waitForCopies, waitFrames,
} from './support.mjs';

const shared = useBrowserAndSite();

// Each way of playing presses and releases the game's keys: up down left right a b start.
const KEYBOARD = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', a: 'a', b: 'b', start: 'Enter' };
function keyboard(page) {
  return {
    press: (key) => page.keyboard.down(KEYBOARD[key]),
    release: (key) => page.keyboard.up(KEYBOARD[key]),
  };
}

// Touches through Chromium's own touch input, so the page sees real pointer and touch events.
async function touchscreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const ids = { up: 'up', down: 'down', left: 'left', right: 'right', a: 'a', b: 'b', start: 'start' };
  const touching = new Map();
  let nextId = 1;
  const points = () => Array.from(touching.values());
  return {
    async press(key) {
      const box = await page.locator('#' + ids[key]).boundingBox();
      assert.ok(box, `the ${key} touch button is shown`);
      touching.set(key, { x: box.x + box.width / 2, y: box.y + box.height / 2, id: nextId++ });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points() });
    },
    async release(key) {
      touching.delete(key);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: points() });
    },
  };
}

// A gamepad with the standard mapping, in place of the Gamepad API's own.
const GAMEPAD_SCRIPT = () => {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0], buttons };
  window.testPad = pad;
  Object.defineProperty(Navigator.prototype, 'getGamepads', { value: () => [pad], configurable: true });
};
const PAD_BUTTONS = { a: 0, b: 1, start: 9, up: 12, down: 13, left: 14, right: 15 };
function gamepad(page) {
  const set = (key, pressed) => page.evaluate(([key, pressed, buttons]) => {
    const pad = window.testPad;
    pad.timestamp += 1;
    // Down and right by the left stick, the rest by buttons: both ways reach the game.
    if (key === 'down' || key === 'right') {
      pad.axes[key === 'down' ? 1 : 0] = pressed ? 0.9 : 0;
    } else {
      pad.buttons[buttons[key]] = { pressed, touched: pressed, value: pressed ? 1 : 0 };
    }
  }, [key, pressed, PAD_BUTTONS]);
  return { press: (key) => set(key, true), release: (key) => set(key, false) };
}

async function tap(page, input, key) {
  await input.press(key);
  await waitFrames(page, 2);
  await input.release(key);
  await waitFrames(page, 2);
}

// A move starts in the frame after the key goes down and takes four frames; a key let go within
// them makes exactly one move.
async function move(page, input, key) {
  await input.press(key);
  await waitFrames(page, 1);
  await input.release(key);
  await waitFrames(page, 6);
}

// From the title to level 0 (the level select opens with level 2 in the middle row; each released
// Up moves the list one level back) and solved by razezade-levels' flips.
async function playLevelZero(page, input) {
  const captures = [];
  const rest = async () => {
    await waitFrames(page, 3);
    captures.push(await captureCanvas(page));
  };
  await waitForCopies(page, 6);
  await rest();  // the title
  await tap(page, input, 'b');
  await rest();  // the level select
  await tap(page, input, 'up');
  await tap(page, input, 'up');
  await rest();  // level 0 in the middle row
  await tap(page, input, 'b');
  await rest();  // level 0 in play
  let x = 0;
  let y = 0;
  for (const [column, row] of solveLevel(0)) {
    for (; x < column; x += 1) await move(page, input, 'right');
    for (; x > column; x -= 1) await move(page, input, 'left');
    for (; y < row; y += 1) await move(page, input, 'down');
    for (; y > row; y -= 1) await move(page, input, 'up');
    await rest();  // the selector on the cell
    await tap(page, input, 'start');
  }
  await rest();  // solved
  return captures;
}

async function checkSession(page, captures) {
  const script = await page.evaluate(() => Module.page.script());
  const trace = assertMatchesHeadless(assert, script, captures);
  const last = trace.get(captures[captures.length - 1].frame);
  assert.equal(last.level, 0);
  assert.ok(last.state >= 1 && last.state <= 4, `level 0 is solved at the end (state ${last.state})`);
  assert.ok(last.board.every((row) => row === '00000000'), 'every cell is off');
}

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
  const script = await page.evaluate(() => Module.page.script());
  const events = script.split('\n').filter((line) => /^\d+ (down|up) /.test(line)).map((line) => line.replace(/^\d+ /, ''));
  // Each key-down goes through; only the second release lets the game key go.
  assert.deepEqual(events, ['down b', 'down b', 'up b']);
  await context.close();
});
