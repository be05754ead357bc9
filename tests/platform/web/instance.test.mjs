// One game per site: a second tab finds the first by its Web Lock and runs no game; a game that
// ends shows so, with a way to start it again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openGame, useBrowserAndSite, waitForCopies } from './support.mjs';

const shared = useBrowserAndSite();

test('a second tab says the game is open in another tab and runs no game', async () => {
  const context = await shared.browser.newContext();
  const first = await openGame(context, shared.site.url);
  await waitForCopies(first.page, 6);
  const second = await openGame(context, shared.site.url);
  await second.page.waitForFunction(() => Module.page.state === 'other-tab', null, { polling: 20 });
  assert.equal(await second.page.locator('#ended-text').textContent(), 'RazezAde is already open in another tab');
  assert.equal(await second.page.evaluate(() => Module.page.copies), 0, 'no frame was drawn in the second tab');
  assert.equal(await first.page.evaluate(() => Module.page.state), 'running', 'the first tab plays on');

  // Once the first tab is gone, the second starts the game on asking again.
  await first.page.close();
  await second.page.locator('#again').click();
  await waitForCopies(second.page, 6);
  assert.equal(await second.page.evaluate(() => Module.page.state), 'running');
  assert.deepEqual(first.problems, []);
  assert.deepEqual(second.problems, []);
  await context.close();
});

test('A on the title ends the game: the page says so, with "Play again" focused for Enter', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await page.keyboard.down('a');
  await page.waitForFunction(() => Module.page.state === 'ended', null, { polling: 20 });
  await page.keyboard.up('a');
  assert.ok(await page.locator('#ended').isVisible());
  assert.equal(await page.locator('#ended-text').textContent(), 'RazezAde has ended.');
  // The ended game holds no lock: another tab could start it.
  assert.equal(await page.evaluate(async () => (await navigator.locks.query()).held.length), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.Module && Module.page && Module.page.state !== 'ended', null, { polling: 20 });
  await waitForCopies(page, 6);
  assert.equal(await page.evaluate(() => Module.page.state), 'running');
  assert.deepEqual(problems, []);
  await context.close();
});

test('Escape is the browser\'s on the web: the game plays on and records no close', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await page.keyboard.press('b');  // to the level select
  await waitForCopies(page, 12);
  await page.keyboard.press('Escape');
  await waitForCopies(page, 20);
  assert.equal(await page.evaluate(() => Module.page.state), 'running');
  const script = await page.evaluate(() => Module.page.script());
  assert.doesNotMatch(script, /close/, 'the window was never closed');
  assert.match(script, /down b/, 'B still reached the game');
  assert.deepEqual(problems, []);
  await context.close();
});
