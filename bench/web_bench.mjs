#!/usr/bin/env node
// The web build in headless Chromium: how soon the first title frame appears after navigation,
// and for each scene (the title, play at rest, play at rest with a finger held on a touch button
// in phone emulation) the frame period, the page's wake-ups and the CPU of Chromium's processes.
//   node bench/web_bench.mjs [--site DIR] [--before DIR] [--loads N] [--seconds S]
// DIR defaults to build/web/site (./play --web builds it). With --before, another build of the
// site (today's page, say) is measured the same way, the two in turn, and printed side by side.
// Needs the browser tests' npm packages (tools/setup/setup.sh installs them with ./test).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const usage = 'Usage: node bench/web_bench.mjs [--site DIR] [--before DIR] [--loads N] [--seconds S]\n';
const options = { site: null, before: null, loads: 10, seconds: 10 };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 1) {
  const value = args[i + 1];
  if (args[i] === '--help' || args[i] === '-h') {
    process.stdout.write(usage);
    process.exit(0);
  } else if ((args[i] === '--site' || args[i] === '--before') && value !== undefined) {
    options[args[i].slice(2)] = resolve(value);
  } else if ((args[i] === '--loads' || args[i] === '--seconds') && /^[1-9]\d*$/.test(value || '')) {
    options[args[i].slice(2)] = Number(value);
  } else {
    process.stderr.write(`web_bench: bad option '${args[i]}'\n${usage}`);
    process.exit(2);
  }
  i += 1;
}

const { launchBrowser, SITE, waitForCopies, waitFrames } = await import('../tests/platform/web/support.mjs');
const { serve } = await import('../tools/web/serve.mjs');

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// The CPU ticks (user + system) of each process below this program (which started Chromium), by
// its Chromium process type.
function cpuTicks() {
  const root = process.pid;
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  const byType = {};
  for (const [pid, info] of parents) {
    if (pid === root) continue;
    let up = pid;
    while (up && up !== root) up = parents.get(up)?.parent;
    if (up !== root) continue;
    let type = 'browser';
    try {
      const match = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      if (match) type = match[1];
    } catch { /* gone meanwhile */ }
    byType[type] = (byType[type] || 0) + info.ticks;
  }
  return byType;
}

// Before the page's own code: counts each timer, message and animation-frame callback the page
// gets (its wake-ups), and notes when each display copy is reported.
const COUNT_WAKES = () => {
  const wakes = { timer: 0, message: 0, frame: 0 };
  window.benchWakes = wakes;
  window.benchCopyTimes = [];
  const setTimeoutOwn = window.setTimeout.bind(window);
  window.setTimeout = (callback, ...rest) => setTimeoutOwn((...a) => {
    wakes.timer += 1;
    if (typeof callback === 'function') callback(...a);
  }, ...rest);
  const rafOwn = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => rafOwn((time) => {
    wakes.frame += 1;
    callback(time);
  });
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get() { return onmessage.get.call(this); },
    set(handler) {
      onmessage.set.call(this, handler && ((event) => {
        wakes.message += 1;
        handler(event);
      }));
    },
  });
  window.addEventListener('message', () => { wakes.message += 1; }, true);
  const watch = setInterval(() => {
    if (!window.Module || !Module.page || !Module.page.copied) return;
    clearInterval(watch);
    const copied = Module.page.copied;
    Module.page.copied = (copies) => {
      window.benchCopyTimes.push(performance.now());
      copied(copies);
    };
  }, 1);
};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

// One scene for `seconds`: frames a second, the median frame period, wake-ups a second (the
// bench's own counting interval left out) and each process type's share of a core.
async function measureScene(page, seconds, during = async () => {}) {
  const before = cpuTicks();
  const start = await page.evaluate(() => ({ wakes: { ...window.benchWakes }, copies: window.benchCopyTimes.length }));
  await during();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = cpuTicks();
  const end = await page.evaluate(() => ({ wakes: { ...window.benchWakes }, times: window.benchCopyTimes }));
  const times = end.times.slice(start.copies);
  const periods = times.slice(1).map((time, i) => time - times[i]);
  const cpu = {};
  let total = 0;
  for (const type of Object.keys(after)) {
    const used = (after[type] - (before[type] || 0)) / ticksPerSecond;
    cpu[type] = 100 * used / seconds;
    total += used;
  }
  cpu.all = 100 * total / seconds;
  const wakes = {};
  for (const kind of Object.keys(end.wakes)) wakes[kind] = (end.wakes[kind] - start.wakes[kind]) / seconds;
  return { fps: times.length / seconds, period: median(periods), wakes, cpu };
}

async function firstFrames(browser, url) {
  const times = [];
  for (let i = 0; i < options.loads; i += 1) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.Module?.page?.titleShownAt !== null, null, { polling: 5 });
    times.push(await page.evaluate(() => Module.page.titleShownAt));
    await context.close();
  }
  return median(times);
}

async function scenes(browser, url) {
  const results = {};
  const context = await browser.newContext();
  await context.addInitScript(COUNT_WAKES);
  const page = await context.newPage();
  await page.goto(url);
  await waitForCopies(page, 30);
  results.title = await measureScene(page, options.seconds);
  // B twice: the level select, then the middle row's level.
  for (let i = 0; i < 2; i += 1) {
    await page.keyboard.down('b');
    await waitFrames(page, 2);
    await page.keyboard.up('b');
    await waitFrames(page, 2);
  }
  // At rest: the sounds of the two presses done and the page's audio left to rest (sound.js).
  await new Promise((done) => setTimeout(done, 4000));
  results.play = await measureScene(page, options.seconds);
  await context.close();

  // A phone: a finger held on Start, which the title does not take.
  const phone = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 390, height: 760 } });
  await phone.addInitScript(COUNT_WAKES);
  const touchPage = await phone.newPage();
  await touchPage.goto(url);
  await waitForCopies(touchPage, 30);
  const cdp = await phone.newCDPSession(touchPage);
  const box = await touchPage.locator('#start').boundingBox();
  const finger = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  results.finger = await measureScene(touchPage, options.seconds,
    () => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] }));
  await phone.close();
  return results;
}

const sites = options.before ? [['before', options.before], ['after', options.site || SITE]] : [['site', options.site || SITE]];
const servers = [];
const browser = await launchBrowser();
try {
  const results = {};
  for (const [name, dir] of sites) {
    const site = await serve(dir);
    servers.push(site.server);
    results[name] = { url: site.url };
  }
  // Each site's runs one after the other, so that the machine's load falls on both alike.
  for (const [name] of sites) results[name].first = await firstFrames(browser, results[name].url);
  for (const [name] of sites) results[name].scenes = await scenes(browser, results[name].url);

  const names = sites.map(([name]) => name);
  const row = (label, values) => console.log(label.padEnd(40) + values.map((v) => String(v).padStart(12)).join(''));
  row('', names);
  row('first title frame after navigation, ms', names.map((n) => results[n].first.toFixed(0)));
  const sceneNames = { title: 'title at rest', play: 'play at rest', finger: 'title, a finger held (phone)' };
  for (const [scene, label] of Object.entries(sceneNames)) {
    console.log(`${label}, ${options.seconds} s:`);
    const of = (n) => results[n].scenes[scene];
    row('  frames a second', names.map((n) => of(n).fps.toFixed(1)));
    row('  median frame period, ms', names.map((n) => of(n).period.toFixed(2)));
    row('  timer wake-ups a second', names.map((n) => of(n).wakes.timer.toFixed(1)));
    row('  message wake-ups a second', names.map((n) => of(n).wakes.message.toFixed(1)));
    row('  animation frames a second', names.map((n) => of(n).wakes.frame.toFixed(1)));
    const types = new Set(names.flatMap((n) => Object.keys(of(n).cpu)));
    for (const type of [...types].sort((a, b) => (a === 'all') - (b === 'all') || a.localeCompare(b))) {
      row(`  ${type}, % of a core`, names.map((n) => (of(n).cpu[type] ?? 0).toFixed(1)));
    }
  }
} finally {
  await browser.close();
  for (const server of servers) server.close();
}
