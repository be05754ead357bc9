// Saves in the browser: the records file lives in IndexedDB, so a record outlasts a reload; a
// browser that refuses storage still plays, with records for the session, and says so.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { checkSession, keyboard, playLevelZero, tap } from './drive.mjs';
import { assertMatchesHeadless, captureCanvas, openGame, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

const recordsFile = (page) => page.evaluate(() => Array.from(Module.FS.readFile('/Graph/KQhighscore.dat')));

// Best seconds and fewest flips of one level in the records file's image.
function record(bytes, level) {
  const view = Buffer.from(bytes);
  return { seconds: view.readInt32LE(level * 8), flips: view.readInt32LE(level * 8 + 4) };
}

async function storedEverything(page) {
  await page.waitForFunction(() => Module.page.syncs > 0 && !Module.page.storing(), null, { polling: 20 });
}

test('a record survives a reload and shows in the level list', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  const firstSession = await playLevelZero(page, keyboard(page));
  await checkSession(page, firstSession);
  await storedEverything(page);
  const saved = await recordsFile(page);
  assert.equal(saved.length, 800);
  assert.equal(record(saved, 0).flips, 1, 'the one flip that solved level 0 is the record');

  await page.reload();
  await waitForCopies(page, 6);
  assert.deepEqual(await recordsFile(page), saved, 'the records file came back from IndexedDB');
  const input = keyboard(page);
  await tap(page, input, 'b');
  await tap(page, input, 'up');
  await tap(page, input, 'up');
  await waitFrames(page, 3);
  const list = await captureCanvas(page);  // level 0 in the middle row, with its record
  const script = await page.evaluate(() => Module.page.script());
  assertMatchesHeadless(assert, script, [list], Buffer.from(saved));
  // The same list without the record looks otherwise: the record is what is shown.
  const withoutRecord = firstSession[2];
  assert.notDeepEqual(list.rgb, withoutRecord.rgb);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the settings the game makes are kept in IndexedDB', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await storedEverything(page);
  const { file, stored } = await page.evaluate(async () => {
    const file = Module.FS.readFile('/settings/settings.txt', { encoding: 'utf8' });
    const db = await new Promise((done, fail) => {
      const request = indexedDB.open('/settings');
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
    const entry = await new Promise((done, fail) => {
      const request = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/settings/settings.txt');
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
    db.close();
    return { file, stored: entry ? new TextDecoder().decode(entry.contents) : null };
  });
  assert.match(file, /KeyPress\/Mode=0/, 'the key-press sound is switched off');
  assert.equal(stored, file);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a browser that refuses storage plays on, with records for the session only', async () => {
  const context = await shared.browser.newContext();
  await context.addInitScript(() => {
    IDBFactory.prototype.open = () => { throw new DOMException('refused', 'SecurityError'); };
  });
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  assert.equal(await page.evaluate(() => Module.page.storage), 'session');
  assert.match(await page.locator('#note').textContent(), /records last for this session only/);
  const captures = await playLevelZero(page, keyboard(page));
  await checkSession(page, captures);
  assert.equal(record(await recordsFile(page), 0).flips, 1, 'the record is kept in memory');
  assert.deepEqual(problems, []);
  await context.close();
});
