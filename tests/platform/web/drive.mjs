// Driving the game in the page as a player would: by keyboard, by the touch buttons and by a
// gamepad, and the session from the title to level 0 solved.
import assert from 'node:assert/strict';

import { assertMatchesHeadless, captureCanvas, solveLevel, waitForCopies, waitFrames } from './support.mjs';

// Each way of playing presses and releases the game's keys: up down left right a b start.
const KEYBOARD = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', a: 'a', b: 'b', start: 'Enter' };
export function keyboard(page) {
  return {
    press: (key) => page.keyboard.down(KEYBOARD[key]),
    release: (key) => page.keyboard.up(KEYBOARD[key]),
  };
}

// Touches through Chromium's own touch input, so the page sees real pointer and touch events.
export async function touchscreen(page) {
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
    // Chromium ends the touch points that a touchEnd lists.
    async release(key) {
      const finger = touching.get(key);
      touching.delete(key);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
    },
  };
}

// A gamepad with the standard mapping, in place of the Gamepad API's own; it announces itself
// at its first button press, as a real pad does.
export const GAMEPAD_SCRIPT = () => {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0], buttons };
  window.testPad = pad;
  Object.defineProperty(Navigator.prototype, 'getGamepads', { value: () => [pad], configurable: true });
};
const PAD_BUTTONS = { a: 0, b: 1, start: 9, up: 12, down: 13, left: 14, right: 15 };
export function gamepad(page) {
  const set = (key, pressed) => page.evaluate(([key, pressed, buttons]) => {
    const pad = window.testPad;
    if (!pad.announced) {
      pad.announced = true;
      const event = new Event('gamepadconnected');
      Object.defineProperty(event, 'gamepad', { value: pad });
      window.dispatchEvent(event);
    }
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

export async function tap(page, input, key) {
  await input.press(key);
  await waitFrames(page, 2);
  await input.release(key);
  await waitFrames(page, 2);
}

// A move starts in the frame after the key goes down and takes four frames; a key let go within
// them makes exactly one move.
export async function move(page, input, key) {
  await input.press(key);
  await waitFrames(page, 1);
  await input.release(key);
  await waitFrames(page, 6);
}

// The cell the selector rests on, as the page's grid marks it.
async function selectorCell(page) {
  const index = await page.evaluate(() =>
    Array.from(document.querySelectorAll('#board [role=gridcell]')).findIndex((cell) => cell.getAttribute('aria-current') === 'true'));
  assert.ok(index >= 0, 'the grid marks the selector\'s cell');
  return { column: index % 8, row: Math.floor(index / 8) };
}

// From the title to level 0 (the level select opens with level 2 in the middle row; each released
// Up moves the list one level back) and solved by razezade-levels' flips.
export async function playLevelZero(page, input) {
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
  // Steered by where the selector rests (the page's grid marks its cell), not by counting moves:
  // on a busy machine a key can be let go late enough to move the selector twice, as it would for
  // a player, and the next moves make up for it.
  for (const [column, row] of solveLevel(0)) {
    for (let steps = 0; ; steps += 1) {
      const at = await selectorCell(page);
      if (at.column === column && at.row === row) break;
      assert.ok(steps < 32, `the selector never reached (${column}, ${row}); it rests at (${at.column}, ${at.row})`);
      const key = at.column < column ? 'right' : at.column > column ? 'left' : at.row < row ? 'down' : 'up';
      await move(page, input, key);
    }
    await rest();  // the selector on the cell
    await tap(page, input, 'start');
  }
  await rest();  // solved
  return captures;
}

export async function checkSession(page, captures) {
  const script = await page.evaluate(() => Module.page.script());
  const trace = assertMatchesHeadless(assert, script, captures);
  const last = trace.get(captures[captures.length - 1].frame);
  assert.equal(last.level, 0);
  assert.ok(last.state >= 1 && last.state <= 4, `level 0 is solved at the end (state ${last.state})`);
  assert.ok(last.board.every((row) => row === '00000000'), 'every cell is off');
}
