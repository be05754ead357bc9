// The site as a whole: installable (manifest and icons), small, and playable offline after one
// visit through its service worker, asking nothing of any other origin.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { keyboard, tap } from './drive.mjs';
import {
  assertMatchesHeadless, captureCanvas, openGame, SITE, useBrowserAndSite, waitForCopies, waitFrames,
} from './support.mjs';
import { serve } from '../../../tools/web/serve.mjs';

const shared = useBrowserAndSite();

// The site's files, without the precompressed copies that a server may send in their place.
function siteFiles(dir = SITE) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return siteFiles(path);
    return /\.(br|gz)$/.test(name) ? [] : [path];
  });
}

test('the manifest names the game, free to turn (the page lays out either way), with its icons at 192 and 512 pixels', () => {
  const manifest = JSON.parse(readFileSync(join(SITE, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'RazezAde');
  assert.equal(manifest.orientation, 'any');
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.theme_color && manifest.background_color);
  const sizes = manifest.icons.map((icon) => {
    const png = readFileSync(join(SITE, icon.src));
    const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.equal(`${width}x${height}`, icon.sizes, `${icon.src} is as large as the manifest says`);
    return icon.sizes;
  });
  assert.deepEqual(sizes.sort(), ['192x192', '512x512']);
});

test('on an iPhone\'s home screen: its icon, an app of its own with a see-through status bar, and the page in the safe area', () => {
  const page = readFileSync(join(SITE, 'index.html'), 'utf8');
  const meta = (name) => new RegExp(`<meta name="${name}" content="([^"]*)">`).exec(page)?.[1];
  const icon = /<link rel="apple-touch-icon" href="([^"]*)">/.exec(page)?.[1];
  assert.ok(icon, 'an apple-touch-icon');
  const png = readFileSync(join(SITE, icon));
  assert.ok(png.readUInt32BE(16) >= 180, `${icon} is at least 180 pixels wide`);
  assert.equal(meta('apple-mobile-web-app-capable'), 'yes');
  assert.equal(meta('apple-mobile-web-app-status-bar-style'), 'black-translucent');
  assert.equal(meta('apple-mobile-web-app-title'), 'RazezAde');
  // Under a see-through status bar the page runs to every edge, and keeps its controls within the
  // insets itself.
  assert.match(meta('viewport'), /viewport-fit=cover/);
  assert.match(page, /env\(safe-area-inset-top/);
});

test('the service worker caches every file of the site', () => {
  const worker = readFileSync(join(SITE, 'sw.js'), 'utf8');
  const cached = new Set([...worker.matchAll(/'\.\/([^']*)'/g)].map((match) => match[1]));
  for (const file of siteFiles()) {
    const name = relative(SITE, file).split('\\').join('/');
    if (name === 'sw.js') continue;  // the browser keeps the worker itself
    assert.ok(cached.has(name), `${name} is cached for offline play`);
  }
});

test('the whole site is within 400 KB gzip-compressed', () => {
  const bytes = siteFiles().reduce((sum, file) => sum + gzipSync(readFileSync(file), { level: 9 }).length, 0);
  assert.ok(bytes <= 400 * 1024, `the site is ${bytes} bytes gzip-compressed`);
});

test('after one visit the game loads and plays with the server gone, asking no other origin', async () => {
  const own = await serve(SITE);
  const context = await shared.browser.newContext();
  const { page, problems, foreign } = await openGame(context, own.url);
  await waitForCopies(page, 6);
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active !== null && navigator.serviceWorker.controller !== null;
  }, null, { polling: 50 });

  // No network at all: the browser offline and the server stopped.
  await context.setOffline(true);
  own.server.closeAllConnections();
  await new Promise((done) => own.server.close(done));
  await page.reload();
  await waitForCopies(page, 6);
  const input = keyboard(page);
  await tap(page, input, 'b');
  await waitFrames(page, 3);
  const list = await captureCanvas(page);
  const script = await page.evaluate(() => Module.page.script());
  assertMatchesHeadless(assert, script, [list]);
  assert.deepEqual(problems, []);
  assert.deepEqual(foreign, []);
  await context.close();
});
