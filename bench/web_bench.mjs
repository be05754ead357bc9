#!/usr/bin/env node
// The web build in headless Chromium: how soon the first title frame appears after navigation,
// and for each scene (a blank page, the title, the title with probes off, play at rest, the title
// with a finger held on a touch button in phone emulation) the frame period, the page's wake-ups
// and the CPU of all Chromium's processes. With --periods, instead: the frame period from the
// play clock's shown seconds over --period-seconds in a level, in each engine of --engines
// (Chromium, Firefox ESR, WebKitGTK, through the browser tests' driver layer).
//   node bench/web_bench.mjs [--site DIR] [--before DIR] [--loads N] [--seconds S]
//   node bench/web_bench.mjs --periods [--engines chromium,firefox,webkit] [--period-seconds S]
// DIR defaults to build/web/site (./play --web builds it). With --before, another build of the
// site (today's page, say) is measured the same way, the two in turn, and printed side by side.
// Needs the browser tests' npm packages (tools/setup/setup.sh installs them with ./test).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const usage = 'Usage: node bench/web_bench.mjs [--site DIR] [--before DIR] [--loads N] [--seconds S]\n' +
  '       node bench/web_bench.mjs --periods [--site DIR] [--engines chromium,firefox,webkit] [--period-seconds S]\n';
const options = { site: null, before: null, loads: 10, seconds: 10, periods: false, engines: 'chromium,firefox,webkit', 'period-seconds': 60 };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 1) {
  const value = args[i + 1];
  if (args[i] === '--help' || args[i] === '-h') {
    process.stdout.write(usage);
    process.exit(0);
  } else if ((args[i] === '--site' || args[i] === '--before') && value !== undefined) {
    options[args[i].slice(2)] = resolve(value);
  } else if ((args[i] === '--loads' || args[i] === '--seconds' || args[i] === '--period-seconds') &&
    /^[1-9]\d*$/.test(value || '')) {
    options[args[i].slice(2)] = Number(value);
  } else if (args[i] === '--periods') {
    options.periods = true;
    continue;
  } else if (args[i] === '--engines' && /^[a-z,]+$/.test(value || '')) {
    options.engines = value;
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
// gets (its wake-ups), and notes each display copy's moment on the game's clock (at rest the
// frames that change nothing run together when the next change is due, each on its moment).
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
    Module.page.copied = (copies, at) => {
      window.benchCopyTimes.push(at ?? performance.now());
      copied(copies, at);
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
  const start = await page.evaluate(() => ({ wakes: { ...window.benchWakes }, copies: window.benchCopyTimes.length,
    probe: window.Module?.probeMilliseconds || 0, probes: window.Module?.probes || 0 }));
  await during();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = cpuTicks();
  const end = await page.evaluate(() => ({ wakes: { ...window.benchWakes }, times: window.benchCopyTimes,
    probe: window.Module?.probeMilliseconds || 0, probes: window.Module?.probes || 0 }));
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
  const probes = { count: (end.probes - start.probes) / seconds, ms: (end.probe - start.probe) / seconds };
  return { fps: times.length / seconds, period: median(periods), wakes, cpu, probes };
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

// The floor: a blank page in the same browser, for as long.
async function blankScene(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto('about:blank');
  await page.evaluate(() => { window.benchWakes = { timer: 0, message: 0, frame: 0 }; window.benchCopyTimes = []; });
  await new Promise((done) => setTimeout(done, 1000));
  const result = await measureScene(page, options.seconds);
  await context.close();
  return result;
}

async function titleScene(browser, url) {
  const context = await browser.newContext();
  await context.addInitScript(COUNT_WAKES);
  const page = await context.newPage();
  await page.goto(url);
  await waitForCopies(page, 40);
  const result = await measureScene(page, options.seconds);
  await context.close();
  return result;
}

async function scenes(browser, url) {
  const results = {};
  results.blank = await blankScene(browser);
  results.probesOff = await titleScene(browser, url + '?probes=off');
  const context = await browser.newContext();
  await context.addInitScript(COUNT_WAKES);
  const page = await context.newPage();
  await page.goto(url);
  await waitForCopies(page, 40);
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

// The play clock's shown seconds in a level, from the canvas's label: the frame period they give
// over `seconds`, in each engine.
async function periods() {
  const { launchEngine } = await import('../tests/platform/web/engines.mjs');
  const { keyboard, tap } = await import('../tests/platform/web/drive.mjs');
  const site = await serve(options.site || SITE);
  try {
    for (const name of options.engines.split(',').filter(Boolean)) {
      const engine = await launchEngine(name);
      try {
        const profile = await engine.profile({});
        const tab = await profile.open(site.url);
        await waitForCopies(tab, 6);
        const input = keyboard(tab);
        await tap(tab, input, 'b');
        await tap(tab, input, 'b');
        await tab.evaluate(() => {
          window.rzSeconds = [];
          const canvas = document.getElementById('screen');
          new MutationObserver(() => {
            const match = /: (\d+) seconds?,/.exec(canvas.getAttribute('aria-label'));
            const seconds = match ? Number(match[1]) : null;
            const last = window.rzSeconds[window.rzSeconds.length - 1];
            if (seconds !== null && (!last || last.seconds !== seconds)) window.rzSeconds.push({ seconds, at: performance.now() });
          }).observe(canvas, { attributes: true, attributeFilter: ['aria-label'] });
        });
        await new Promise((done) => setTimeout(done, (options['period-seconds'] + 2) * 1000));
        const ticks = (await tab.evaluate(() => window.rzSeconds)).slice(1);
        const first = ticks[0];
        const last = ticks[ticks.length - 1];
        const shown = last.seconds - first.seconds;
        const period = (last.at - first.at) / (shown * 30);
        const gaps = ticks.slice(1).map((tick, i) => tick.at - ticks[i].at);
        console.log(`${name.padEnd(10)} frame period ${period.toFixed(3)} ms over ${shown} shown seconds ` +
          `(a shown second ${Math.min(...gaps).toFixed(1)} to ${Math.max(...gaps).toFixed(1)} ms)`);
        await profile.close();
      } finally {
        await engine.close();
      }
    }
  } finally {
    site.server.close();
  }
}
if (options.periods) {
  await periods();
  process.exit(0);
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
  const sceneNames = { blank: 'a blank page', title: 'title at rest', probesOff: 'title at rest, probes off (?probes=off)',
    play: 'play at rest', finger: 'title, a finger held (phone)' };
  for (const [scene, label] of Object.entries(sceneNames)) {
    console.log(`${label}, ${options.seconds} s:`);
    const of = (n) => results[n].scenes[scene];
    row('  frames a second', names.map((n) => of(n).fps.toFixed(1)));
    row('  median frame period, ms', names.map((n) => of(n).period.toFixed(2)));
    row('  timer wake-ups a second', names.map((n) => of(n).wakes.timer.toFixed(1)));
    row('  message wake-ups a second', names.map((n) => of(n).wakes.message.toFixed(1)));
    row('  animation frames a second', names.map((n) => of(n).wakes.frame.toFixed(1)));
    row('  probes a second', names.map((n) => of(n).probes.count.toFixed(2)));
    row('  probes\' time, ms a second', names.map((n) => of(n).probes.ms.toFixed(2)));
    const types = new Set(names.flatMap((n) => Object.keys(of(n).cpu)));
    for (const type of [...types].sort((a, b) => (a === 'all') - (b === 'all') || a.localeCompare(b))) {
      row(`  ${type}, % of a core`, names.map((n) => (of(n).cpu[type] ?? 0).toFixed(1)));
    }
  }
} finally {
  await browser.close();
  for (const server of servers) server.close();
}
