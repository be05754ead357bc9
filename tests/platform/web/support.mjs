// Shared by the web device's tests: the built site served on 127.0.0.1, Debian's Chromium driven
// by playwright-core, the headless device's screenshots of the same session, and a PNG reader.
import { execFileSync, spawnSync } from 'node:child_process';
import { accessSync, constants, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from '../../../tools/web/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(here, '../../..');
export const SITE = resolve(process.env.RZ_WEB_SITE || join(ROOT, 'build/web/site'));
export const HEADLESS = resolve(process.env.RZ_HEADLESS || join(ROOT, 'build/test/bin/razezade'));
export const LEVELS_TOOL = join(dirname(HEADLESS), 'razezade-levels');
export const WIDTH = 176;
export const HEIGHT = 220;

// The chromium on PATH (or RZ_CHROMIUM): users' browsers live in many places.
export function findChromium() {
  if (process.env.RZ_CHROMIUM) return process.env.RZ_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set RZ_CHROMIUM)');
}

// Chromium as the machine allows it: no background requests, which a closed network refuses.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
  });
}

export async function startSite() {
  accessSync(join(SITE, 'index.html'));
  return serve(SITE);
}

// The site served and a browser launched for one test file; both go when its tests are done.
export function useBrowserAndSite() {
  const shared = { browser: null, site: null };
  before(async () => {
    shared.site = await startSite();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    shared.site?.server.close();
  });
  return shared;
}

// A page that records what it logs and asks for: tests check that nothing went wrong and that
// nothing was asked of another origin.
export async function openGame(context, url) {
  const page = await context.newPage();
  const problems = [];
  const foreign = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('request', (request) => {
    if (new URL(request.url()).origin !== new URL(url).origin) foreign.push(request.url());
  });
  await page.goto(url);
  return { page, problems, foreign };
}

// Waits until the game has presented at least `copies` display copies.
export async function waitForCopies(page, copies, timeout = 10000) {
  await page.waitForFunction((n) => window.Module && Module.page && Module.page.copies >= n, copies,
    { timeout, polling: 20 });
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Waits until `frames` more frames have run: the game has seen what came before.
// At rest frames that change nothing run together when the next change is due: the frames that
// count are those that began after now, on the game's clock.
export async function waitFrames(page, frames) {
  const now = await page.evaluate(() => performance.now());
  await page.waitForFunction(([n, since]) => Module.page.framesSince(since) >= n, [frames, now],
    { timeout: 10000, polling: 20 });
}

// The canvas and the number of the copy it shows, read together.
export async function captureCanvas(page) {
  const shot = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) {
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return { copies: Module.page.copies, rgb: btoa(text), width: canvas.width, height: canvas.height };
  });
  return { frame: shot.copies - 2, rgb: Buffer.from(shot.rgb, 'base64'), width: shot.width, height: shot.height };
}

// ---- PNG: the headless device's screenshots (8-bit RGB or RGBA, not interlaced) ----
export function readPngRgb(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs are read here');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error('only RGB and RGBA PNGs are read here');
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = value & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i += 1) pixels.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return { width, height, rgb };
}

// ---- the headless device: the same session, screenshots of the frames asked for ----
// Returns the screenshots by frame and the trace's lines by frame. `records`, when given, is the
// records file the run starts with.
export function headlessScreenshots(script, frames, records = null) {
  const work = mkdtempSync(join(tmpdir(), 'rz-web-'));
  try {
    mkdirSync(join(work, 'root/Graph'), { recursive: true });
    for (const name of ['vornsel.idx', 'vornsel.dat']) {
      copyFileSync(join(SITE, 'Graph', name), join(work, 'root/Graph', name));
    }
    if (records) writeFileSync(join(work, 'root/Graph/KQhighscore.dat'), records);
    const scriptPath = join(work, 'session.script');
    writeFileSync(scriptPath, script);
    const tracePath = join(work, 'trace.jsonl');
    const args = ['--headless', '--root', join(work, 'root'), '--script', scriptPath,
      '--frames', String(Math.max(...frames) + 1), '--trace', tracePath];
    for (const frame of frames) args.push('--screenshot', `${frame}:${join(work, `frame-${frame}.png`)}`);
    const run = spawnSync(HEADLESS, args, { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`headless run failed (${run.status}): ${run.stderr}`);
    const shots = new Map();
    for (const frame of frames) shots.set(frame, readPngRgb(readFileSync(join(work, `frame-${frame}.png`))));
    const trace = new Map();
    for (const line of readFileSync(tracePath, 'utf8').split('\n')) {
      if (line.trim() === '') continue;
      const entry = JSON.parse(line);
      if (entry.frame !== undefined) trace.set(entry.frame, entry);
    }
    return { shots, trace };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// How many pixels differ, and where the first one is.
export function comparePixels(actual, expected) {
  let differing = 0;
  let first = null;
  for (let i = 0; i < expected.length; i += 3) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
      differing += 1;
      if (first === null) first = { x: (i / 3) % WIDTH, y: Math.floor(i / 3 / WIDTH) };
    }
  }
  return { differing, first };
}

// Each capture must equal the headless device's screenshot of the same frame of the same script.
// Returns the headless trace by frame.
export function assertMatchesHeadless(assert, script, captures, records = null) {
  const { shots, trace } = headlessScreenshots(script, captures.map((capture) => capture.frame), records);
  for (const capture of captures) {
    const expected = shots.get(capture.frame);
    assert.equal(capture.width, expected.width);
    assert.equal(capture.height, expected.height);
    const { differing, first } = comparePixels(capture.rgb, expected.rgb);
    assert.equal(differing, 0,
      `frame ${capture.frame}: ${differing} pixels differ from the headless screenshot, the first at ` +
      `(${first && first.x}, ${first && first.y})`);
  }
  return trace;
}

// The flips that solve a level, from razezade-levels solve, as [column, row] pairs.
export function solveLevel(level) {
  const out = execFileSync(LEVELS_TOOL, ['solve', join(SITE, 'Graph'), String(level)], { encoding: 'utf8' });
  // "level 7 flips 3: 1,2 4,4 6,0"
  const match = /^level \d+ flips \d+:(.*)$/m.exec(out);
  if (!match) throw new Error(`razezade-levels solve gave no solution for level ${level}: ${out}`);
  return match[1].trim().split(/\s+/).filter(Boolean).map((cell) => cell.split(',').map(Number));
}
