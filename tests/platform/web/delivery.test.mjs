// How the site reaches a player: compressed on the wire, downloaded once on the first visit, and a
// new version that reaches a kept page within two visits even from a host whose files the browser
// may cache for a year, with the records kept.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { keyboard, playLevelZero } from './drive.mjs';
import { openGame, ROOT, SITE, useBrowserAndSite, waitForCopies } from './support.mjs';
import { serve } from '../../../tools/web/serve.mjs';

const shared = useBrowserAndSite();

function get(url, headers = {}) {
  return new Promise((done, fail) => {
    request(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', fail).end();
  });
}

const DECODE = { br: brotliDecompressSync, gzip: gunzipSync, undefined: (body) => body };
const ENCODINGS = [
  { file: 'razezade.wasm', accepts: 'gzip, deflate, br', sent: 'br' },
  { file: 'Graph/vornsel.dat', accepts: 'gzip', sent: 'gzip' },
  { file: 'index.html', accepts: 'br;q=0, gzip;q=0.5', sent: 'gzip' },
  { file: 'app.js', accepts: undefined, sent: undefined },
  { file: 'icon-192.png', accepts: 'br, gzip', sent: undefined },  // no copy of a picture
];
test('the bundled server sends the precompressed copy a browser accepts, and 304 for a file it has', async () => {
  const url = shared.site.url;
  for (const { file, accepts, sent } of ENCODINGS) {
    const response = await get(url + file, accepts ? { 'Accept-Encoding': accepts } : {});
    assert.equal(response.status, 200, file);
    assert.equal(response.headers['content-encoding'], sent, `${file} for "${accepts}"`);
    assert.ok(DECODE[sent](response.body).equals(readFileSync(join(SITE, file))), `${file} arrives whole`);
    const again = await get(url + file, { 'If-None-Match': response.headers.etag, ...(accepts ? { 'Accept-Encoding': accepts } : {}) });
    assert.equal(again.status, 304, `${file} unchanged`);
  }
});

// A server that counts what it sends, and how often each file went whole.
async function countingServer(root, options) {
  const own = await serve(root, 0, options);
  const sockets = new Set();
  const sent = new Map();
  own.server.on('connection', (socket) => sockets.add(socket));
  own.server.on('request', (req, response) => {
    response.on('finish', () => {
      if (response.statusCode === 200) sent.set(req.url, (sent.get(req.url) || 0) + 1);
    });
  });
  own.wire = () => Array.from(sockets).reduce((sum, socket) => sum + socket.bytesWritten, 0);
  own.sent = sent;
  return own;
}

async function keptForOffline(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active.state === 'activated' && navigator.serviceWorker.controller !== null;
  }, null, { polling: 50 });
}

test('the first visit, kept for offline play, sends each file once and within 250 KB in all', async () => {
  const own = await countingServer(SITE);
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, own.url);
  await waitForCopies(page, 6);
  await keptForOffline(page);
  const twice = Array.from(own.sent).filter(([, count]) => count > 1);
  assert.deepEqual(twice, [], 'no file is downloaded twice');
  assert.ok(!own.sent.has('/index.html'), 'the page is kept from its one download, by its folder\'s address');
  assert.ok(own.sent.has('/razezade.wasm') && own.sent.has('/Graph/vornsel.dat'));
  const wire = own.wire();
  assert.ok(wire <= 250 * 1024, `the first visit took ${wire} bytes on the wire`);
  assert.deepEqual(problems, []);
  await context.close();
  own.server.closeAllConnections();
  own.server.close();
});

test('a new version on a host with year-long cache lifetimes reaches the page within two visits, records kept', async () => {
  const work = mkdtempSync(join(tmpdir(), 'rz-update-'));
  const root = join(work, 'site');
  cpSync(SITE, root, { recursive: true });
  const own = await countingServer(root, { maxAge: 365 * 24 * 3600 });
  try {
    const context = await shared.browser.newContext();
    const first = await openGame(context, own.url);
    await playLevelZero(first.page, keyboard(first.page));
    await first.page.waitForFunction(() => Module.page.syncs > 0 && !Module.page.storing(), null, { polling: 20 });
    const records = await first.page.evaluate(() => Array.from(Module.FS.readFile('/Graph/KQhighscore.dat')));
    await keptForOffline(first.page);
    await first.page.close();

    // The host gets a new build: a changed page and the worker made for it, as the build makes it.
    const page = readFileSync(join(root, 'index.html'), 'utf8');
    writeFileSync(join(root, 'index.html'), page.replace('<head>', '<head>\n<meta name="razezade-build" content="2">'));
    const worker = readFileSync(join(root, 'sw.js'), 'utf8');
    const files = [...worker.matchAll(/\['\.\/([^']*)', '[0-9a-f]{64}'\]/g)].map((match) => match[1]);
    execFileSync('cmake', [`-DSITE=${root}`, `-DTEMPLATE=${join(ROOT, 'platform/web/site/sw.js')}`,
      `-DFILES=${files.join(';')}`, '-P', join(ROOT, 'platform/web/make_worker.cmake')]);
    execFileSync(process.execPath, [join(ROOT, 'tools/web/compress.mjs'), root, 'index.html', 'sw.js']);

    const newBuild = (tab) => tab.evaluate(() => document.querySelector('meta[name="razezade-build"]') !== null);
    const second = await openGame(context, own.url);
    await waitForCopies(second.page, 6);
    assert.equal(await newBuild(second.page), false, 'the kept version starts at once');
    await second.page.locator('#update').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await second.page.locator('#update').textContent(), /A new version is ready/);
    await second.page.locator('#reload').click();
    await second.page.waitForFunction(() => document.querySelector('meta[name="razezade-build"]') !== null,
      null, { polling: 50 });
    await waitForCopies(second.page, 6);
    assert.deepEqual(await second.page.evaluate(() => Array.from(Module.FS.readFile('/Graph/KQhighscore.dat'))),
      records, 'the records came through the update');
    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
    await context.close();
  } finally {
    own.server.closeAllConnections();
    own.server.close();
    rmSync(work, { recursive: true, force: true });
  }
});
