// The web build shows the game's own frames: the canvas equals the headless device's screenshot.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { assertMatchesHeadless, captureCanvas, launchBrowser, openGame, startSite, waitForCopies } from './support.mjs';

let browser;
let site;
before(async () => {
  site = await startSite();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  site?.server.close();
});

test('the title frame on the canvas is the headless device\'s, pixel for pixel', async () => {
  const context = await browser.newContext();
  const { page, problems, foreign } = await openGame(context, site.url);
  await waitForCopies(page, 12);
  const capture = await captureCanvas(page);
  const script = await page.evaluate(() => Module.page.script());
  assertMatchesHeadless(assert, script, [capture]);
  assert.deepEqual(problems, []);
  assert.deepEqual(foreign, []);
  await context.close();
});
