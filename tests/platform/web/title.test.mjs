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
