// The page's own part around the game: a mouse click that only focuses the page, keys for the
// page's buttons, a page that loses the focus with a key or a pad button held, touches before the
// game has loaded,
// and a host that sends files other than the build's.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { openGame, SITE, sleep, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';
import { serve } from '../../../tools/web/serve.mjs';

const shared = useBrowserAndSite();
const keyLines = (script) => script.split('\n').filter((line) => /^\d+ (down|up) /.test(line))
  .map((line) => line.replace(/^\d+ /, ''));

test('a mouse click on the screen plays nothing', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  await page.locator('#screen').click();  // on the title, where a tap would be B
  await waitFrames(page, 6);
  assert.deepEqual(keyLines(await page.evaluate(() => Module.page.script())), []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('Enter and Space on a page button are the button\'s, not the game\'s', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  await waitForCopies(page, 6);
  for (const key of ['Enter', ' ']) {
    await page.evaluate(() => { document.getElementById('update').hidden = false; });
    await page.locator('#later').focus();
    await page.keyboard.press(key);
    assert.equal(await page.locator('#update').isHidden(), true, `${JSON.stringify(key)} pressed Later`);
  }
  await waitFrames(page, 6);
  assert.deepEqual(keyLines(await page.evaluate(() => Module.page.script())), []);
  assert.deepEqual(problems, []);
  await context.close();
});

const LOSSES = [
  { name: 'the window loses the focus', lose: () => window.dispatchEvent(new Event('blur')) },
  {
    name: 'the page is hidden',
    lose: () => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    },
  },
];
// What holds Down when the page loses it: the keyboard's arrow, or a finger on the pad's Down.
const HOLDS = [
  { name: 'an arrow held', options: {}, hold: (page) => page.keyboard.down('ArrowDown') },
  {
    name: 'the pad\'s Down held',
    options: { hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } },
    hold: async (page) => {
      const box = await page.locator('#down').boundingBox();
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.dispatchTouchEvent', {
        type: 'touchStart', touchPoints: [{ x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 }],
      });
    },
  },
];
for (const { name, lose } of LOSSES) {
  for (const held of HOLDS) {
    test(`${name} with ${held.name}: the game gets its key-up`, async () => {
      const context = await shared.browser.newContext(held.options);
      const { page, problems } = await openGame(context, shared.site.url);
      await waitForCopies(page, 6);
      await held.hold(page);
      await waitFrames(page, 2);
      await page.evaluate(lose);
      await waitFrames(page, 4);
      assert.deepEqual(keyLines(await page.evaluate(() => Module.page.script())), ['down down', 'up down']);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test('touches before the game has loaded play nothing and throw nothing; Tab skips the pad', async () => {
  const context = await shared.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.route('**/razezade.wasm', async (route) => {
    await sleep(1500);
    await route.continue();
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  await page.goto(shared.site.url);
  const cdp = await context.newCDPSession(page);
  for (const id of ['start', 'screen']) {
    const box = await page.locator('#' + id).boundingBox();
    const finger = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
  }
  assert.equal(await page.evaluate(() => Module.page.copies), 0, 'the touches came before the game ran');
  await waitForCopies(page, 6);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#controls')), null);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a host that sends another file than the build\'s: the page says the site could not be updated', async () => {
  const work = mkdtempSync(join(tmpdir(), 'rz-mismatch-'));
  const root = join(work, 'site');
  cpSync(SITE, root, { recursive: true });
  // A host that rewrites a file: its plain copy differs, and no precompressed copy hides that.
  writeFileSync(join(root, 'manifest.webmanifest'), '\n', { flag: 'a' });
  rmSync(join(root, 'manifest.webmanifest.br'));
  rmSync(join(root, 'manifest.webmanifest.gz'));
  const own = await serve(root);
  try {
    const context = await shared.browser.newContext();
    const { page, problems } = await openGame(context, own.url);
    await page.locator('#note').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await page.locator('#note').textContent(), /host sends files other than this build's/);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    own.server.closeAllConnections();
    own.server.close();
    rmSync(work, { recursive: true, force: true });
  }
});
