// The page on phones, tablets and windows of any size: the screen in whole device pixels as large
// as fits, the pad below it in portrait and either side of it in landscape, every button within the
// safe area, at least 44 px and 8 px apart from the rest; a thumb rolling across the arrows; how
// far beyond its edges a button takes a touch.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

const BUTTONS = ['up', 'down', 'left', 'right', 'a', 'b', 'start'];
const ACTION_BUTTONS = ['a', 'b', 'start'];

async function boxes(page) {
  const found = {};
  for (const id of ['screen', ...BUTTONS]) found[id] = await page.locator('#' + id).boundingBox();
  return found;
}

const apart = (p, q, gap) => p.x + p.width + gap <= q.x || q.x + q.width + gap <= p.x ||
  p.y + p.height + gap <= q.y || q.y + q.height + gap <= p.y;

// Phones and a tablet by their CSS viewport and device pixel ratio; k is the device pixels a game
// pixel takes. The cover screen has a camera at the top and a home indicator at the bottom, which
// the page must keep out of: its safe-area insets are emulated, turning with it. Under about 320
// CSS pixels wide the pad's halves do not fit side by side: B, A and Start go in a row under the
// D-pad.
const PHONES = [
  { width: 280, height: 653, ratio: 3, portrait: 4, landscape: 3, row: true,
    insets: { top: 24, right: 0, bottom: 16, left: 0 }, turnedInsets: { top: 0, right: 0, bottom: 16, left: 24 } },
  { width: 320, height: 568, ratio: 2, portrait: 3, landscape: 2 },
  { width: 360, height: 640, ratio: 3, portrait: 6, landscape: 4 },
  { width: 390, height: 844, ratio: 3, portrait: 6, landscape: 5 },
  { width: 412, height: 915, ratio: 2.625, portrait: 6, landscape: 4 },
  { width: 768, height: 1024, ratio: 2, portrait: 7, landscape: 6 },  // a tablet
];
const NO_INSETS = { top: 0, right: 0, bottom: 0, left: 0 };
for (const phone of PHONES) {
  for (const turned of [false, true]) {
    const viewport = turned ? { width: phone.height, height: phone.width } : { width: phone.width, height: phone.height };
    const insets = (turned ? phone.turnedInsets : phone.insets) || NO_INSETS;
    const k = turned ? phone.landscape : phone.portrait;
    const row = phone.row && !turned;
    const where = turned ? 'beside' : row ? 'below, B, A and Start in a row under the D-pad' : 'below';
    const insetNote = insets === NO_INSETS ? '' : `, insets ${insets.top} ${insets.right} ${insets.bottom} ${insets.left}`;
    test(`${viewport.width} x ${viewport.height} at ${phone.ratio}${insetNote}: the screen at ${k} device pixels a pixel, the pad ${where}`, async () => {
      const context = await shared.browser.newContext({ viewport, deviceScaleFactor: phone.ratio, isMobile: true, hasTouch: true });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
      await page.goto(shared.site.url);
      await waitForCopies(page, 3);
      const told = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('insets'));
        return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map(parseFloat);
      });
      assert.deepEqual(told, [insets.top, insets.right, insets.bottom, insets.left], 'the page is told the insets');
      const found = await boxes(page);
      const screen = found.screen;
      // Layout rounds to 1/64 of a CSS pixel: within a tenth of a device pixel.
      const near = (value, expected) => Math.abs(value - expected) < 0.1;
      assert.ok(near(screen.width * phone.ratio, 176 * k) && near(screen.height * phone.ratio, 220 * k),
        `the screen is ${screen.width * phone.ratio} x ${screen.height * phone.ratio} device pixels`);
      assert.ok(near(screen.x * phone.ratio, Math.round(screen.x * phone.ratio)) &&
        near(screen.y * phone.ratio, Math.round(screen.y * phone.ratio)), 'on a whole device pixel');
      const safe = { left: insets.left, top: insets.top, right: viewport.width - insets.right, bottom: viewport.height - insets.bottom };
      for (const [id, box] of Object.entries(found)) {
        assert.ok(box.x >= safe.left - 0.01 && box.y >= safe.top - 0.01 && box.x + box.width <= safe.right + 0.01 &&
          box.y + box.height <= safe.bottom + 0.01, `#${id} is within the safe area ${JSON.stringify(safe)}: ${JSON.stringify(box)}`);
        if (id === 'screen') continue;
        assert.ok(box.width >= 44 && box.height >= 44, `#${id} is ${box.width} x ${box.height}`);
        assert.ok(apart(box, screen, 0), `#${id} is off the screen`);
        if (turned) {
          const right = ACTION_BUTTONS.includes(id);
          assert.ok(right ? box.x >= screen.x + screen.width : box.x + box.width <= screen.x,
            `#${id} is ${right ? 'right' : 'left'} of the screen`);
        } else {
          assert.ok(box.y >= screen.y + screen.height, `#${id} is below the screen`);
        }
      }
      if (row) {
        const below = Math.max(found.up.y + found.up.height, found.down.y + found.down.height, found.left.y + found.left.height);
        for (const id of ACTION_BUTTONS) assert.ok(found[id].y >= below, `#${id} is under the D-pad`);
        assert.ok(found.b.x < found.a.x && found.a.x < found.start.x, 'B, A and Start from left to right');
      }
      for (let i = 0; i < BUTTONS.length; i += 1) {
        for (let j = i + 1; j < BUTTONS.length; j += 1) {
          assert.ok(apart(found[BUTTONS[i]], found[BUTTONS[j]], 8), `#${BUTTONS[i]} and #${BUTTONS[j]} are 8 px apart: ` +
            `${JSON.stringify(found[BUTTONS[i]])} ${JSON.stringify(found[BUTTONS[j]])}`);
        }
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test('A, B and Start wear their own colours', async () => {
  const context = await shared.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const { page } = await openGame(context, shared.site.url);
  const colour = (id) => page.locator('#' + id).evaluate((button) => getComputedStyle(button).backgroundColor);
  assert.deepEqual([await colour('a'), await colour('b'), await colour('start'), await colour('up')],
    ['rgb(48, 200, 80)', 'rgb(48, 80, 192)', 'rgb(255, 208, 64)', 'rgb(48, 60, 104)']);
  await context.close();
});

test('a desktop window resized: the screen in whole device pixels, as large as fits, each time', async () => {
  const context = await shared.browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1.25 });
  const { page } = await openGame(context, shared.site.url);
  await waitForCopies(page, 3);
  // 800 x 1.25 = 1000 device pixels high: 4 a pixel; then 500 high, 2; then 750 wide, 4.
  for (const [viewport, k] of [[{ width: 1000, height: 800 }, 4], [{ width: 700, height: 400 }, 2], [{ width: 600, height: 1200 }, 4]]) {
    await page.setViewportSize(viewport);
    await page.waitForFunction((width) => Math.abs(document.getElementById('screen').getBoundingClientRect().width * 1.25 - width) < 0.1,
      176 * k, { polling: 20, timeout: 2000 }).catch(() => {});
    const box = await page.locator('#screen').boundingBox();
    assert.ok(Math.abs(box.width * 1.25 - 176 * k) < 0.1 && Math.abs(box.height * 1.25 - 220 * k) < 0.1,
      `${viewport.width} x ${viewport.height}: the screen is ${box.width} x ${box.height}`);
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height);
  }
  await context.close();
});

const keyEvents = (script) => script.split('\n').filter((line) => /^\d+ (down|up) /.test(line)).map((line) => line.replace(/^\d+ /, ''));

test('a thumb rolling from Right to Down lets Right go and holds Down', async () => {
  const context = await shared.browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  const cdp = await context.newCDPSession(page);
  const centre = async (id) => {
    const box = await page.locator('#' + id).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const right = await centre('right');
  const down = await centre('down');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...right, id: 1 }] });
  await waitFrames(page, 2);
  // Through the pad's lower right corner, where the thumb still holds Right, onto Down.
  for (let step = 1; step <= 8; step += 1) {
    const x = step <= 4 ? right.x : right.x + (down.x - right.x) * (step - 4) / 4;
    const y = step <= 4 ? right.y + (down.y - right.y) * step / 4 : down.y;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y, id: 1 }] });
  }
  await waitFrames(page, 2);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await waitFrames(page, 2);
  assert.deepEqual(keyEvents(await page.evaluate(() => Module.page.script())),
    ['down right', 'up right', 'down down', 'up down']);
  assert.deepEqual(problems, []);
  await context.close();
});

// Each button reaches half the pad's gap beyond its edges, so a thumb a little off still presses
// it; further out, in the pad's margin, a new touch holds nothing.
test('a touch a quarter gap outside a button holds it; three quarters outside, nothing', async () => {
  const context = await shared.browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  const cdp = await context.newCDPSession(page);
  const box = async (id) => page.locator('#' + id).boundingBox();
  const up = await box('up');
  const left = await box('left');
  const gap = left.y - (up.y + up.height);  // between a row of the pad and the next
  assert.ok(gap > 4, `the pad's gap is ${gap} px`);
  // From a side of each button into the pad's empty corners and middle, where no other button is
  // near. A touch that begins outside the pad is not the pad's at all.
  const beside = {
    left: (b, d) => ({ x: b.x - d, y: b.y + b.height / 2 }),
    above: (b, d) => ({ x: b.x + b.width / 2, y: b.y - d }),
    below: (b, d) => ({ x: b.x + b.width / 2, y: b.y + b.height + d }),
  };
  const SIDES = [
    { id: 'up', at: beside.left },
    { id: 'up', at: beside.below },
    { id: 'left', at: beside.above },
    { id: 'right', at: beside.below },
    { id: 'down', at: beside.left },
    { id: 'b', at: beside.above },
    { id: 'a', at: beside.below },
    { id: 'start', at: beside.left },
  ];
  let id = 1;
  const expected = [];
  for (const side of SIDES) {
    for (const [part, presses] of [[0.25, true], [0.75, false]]) {
      const point = side.at(await box(side.id), part * gap);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...point, id }] });
      await waitFrames(page, 2);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ ...point, id }] });
      await waitFrames(page, 2);
      id += 1;
      if (presses) expected.push(`down ${side.id}`, `up ${side.id}`);
    }
  }
  assert.deepEqual(keyEvents(await page.evaluate(() => Module.page.script())), expected);
  assert.deepEqual(problems, []);
  await context.close();
});
