// A bug report from the browser: while the game's help screen shows, the page offers the session
// played so far as a file, and that file replays headless to the frames the player saw.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { keyboard, move, tap } from './drive.mjs';
import { assertMatchesHeadless, captureCanvas, openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

test('the help offers the session as a file that replays to the frames shown', async () => {
  const context = await shared.browser.newContext({ acceptDownloads: true });
  const { page, problems } = await openGame(context, shared.site.url);
  const input = keyboard(page);
  await waitForCopies(page, 6);
  const bar = page.locator('#session');
  assert.equal(await bar.isHidden(), true, 'no bar on the title');
  await tap(page, input, 'b');
  await tap(page, input, 'b');  // level 2 in play
  await move(page, input, 'right');
  await tap(page, input, 'start');
  await waitFrames(page, 3);
  const played = await captureCanvas(page);
  assert.equal(await bar.isHidden(), true, 'no bar in play');
  await tap(page, input, 'a');  // help
  await bar.waitFor({ state: 'visible' });
  const downloaded = page.waitForEvent('download');
  await page.locator('#save-session').click();
  const download = await downloaded;
  assert.equal(download.suggestedFilename(), 'razezade-session.txt');
  const script = readFileSync(await download.path(), 'utf8');
  assert.match(script, /^\d+ down a$/m, 'the key that opened the help is in it');
  assertMatchesHeadless(assert, script, [played]);
  await tap(page, input, 'b');  // back to play
  await bar.waitFor({ state: 'hidden' });
  assert.deepEqual(problems, []);
  await context.close();
});
