// The web build shows the game's own frames: the canvas equals the headless device's screenshot.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertMatchesHeadless, captureCanvas, openGame, useBrowserAndSite, waitForCopies } from './support.mjs';

const shared = useBrowserAndSite();

test('the title frame on the canvas is the headless device\'s, pixel for pixel', async () => {
  const context = await shared.browser.newContext();
  const { page, problems, foreign } = await openGame(context, shared.site.url);
  await waitForCopies(page, 12);
  const capture = await captureCanvas(page);
  const script = await page.evaluate(() => Module.page.script());
  assertMatchesHeadless(assert, script, [capture]);
  assert.deepEqual(problems, []);
  assert.deepEqual(foreign, []);
  await context.close();
});

// The largest scale that fits: whole where one fits, crisp pixels, centred.
const SCALES = [
  { viewport: { width: 800, height: 900 }, scale: 4 },
  { viewport: { width: 400, height: 700 }, scale: 2 },
  { viewport: { width: 150, height: 600 }, scale: 150 / 176 },
];
for (const { viewport, scale } of SCALES) {
  test(`a ${viewport.width} x ${viewport.height} window shows the screen at ${+scale.toFixed(3)} times`, async () => {
    const context = await shared.browser.newContext({ viewport });
    const { page } = await openGame(context, shared.site.url);
    await waitForCopies(page, 3);
    const box = await page.locator('#screen').boundingBox();
    assert.ok(Math.abs(box.width - 176 * scale) < 0.5 && Math.abs(box.height - 220 * scale) < 0.5,
      `the canvas is ${box.width} x ${box.height}`);
    assert.ok(Math.abs(box.x + box.width / 2 - viewport.width / 2) < 1, 'centred across');
    assert.ok(Math.abs(box.y + box.height / 2 - viewport.height / 2) < 1, 'centred down');
    assert.equal(await page.locator('#screen').evaluate((canvas) => getComputedStyle(canvas).imageRendering), 'pixelated');
    await context.close();
  });
}
