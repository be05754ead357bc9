#!/usr/bin/env node
// The web build in headless Chromium: how soon the first title frame appears after navigation,
// and how much CPU the page takes while the title screen waits between frames.
//   node bench/web_bench.mjs [--site DIR] [--loads N] [--seconds S]
// DIR defaults to build/web/site (./play --web builds it). Needs the browser tests' npm packages
// (tools/setup/setup.sh installs them with ./test).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const usage = 'Usage: node bench/web_bench.mjs [--site DIR] [--loads N] [--seconds S]\n';
const options = { site: null, loads: 10, seconds: 10 };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 1) {
  const value = args[i + 1];
  if (args[i] === '--help' || args[i] === '-h') {
    process.stdout.write(usage);
    process.exit(0);
  } else if (args[i] === '--site' && value !== undefined) {
    options.site = value;
  } else if ((args[i] === '--loads' || args[i] === '--seconds') && /^[1-9]\d*$/.test(value || '')) {
    options[args[i].slice(2)] = Number(value);
  } else {
    process.stderr.write(`web_bench: bad option '${args[i]}'\n${usage}`);
    process.exit(2);
  }
  i += 1;
}
if (options.site) process.env.RZ_WEB_SITE = resolve(options.site);

const { launchBrowser, startSite, waitForCopies } = await import('../tests/platform/web/support.mjs');

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// The CPU ticks (user + system) of each process below `root` (this program, which started
// Chromium), by its Chromium process type.
function cpuTicks(root) {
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

const site = await startSite();
const browser = await launchBrowser();
try {
  const firstFrames = [];
  for (let i = 0; i < options.loads; i += 1) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.Module?.page?.titleShownAt !== null, null, { polling: 5 });
    firstFrames.push(await page.evaluate(() => Module.page.titleShownAt));
    await context.close();
  }
  firstFrames.sort((a, b) => a - b);
  const median = firstFrames[Math.floor(firstFrames.length / 2)];
  console.log(`first title frame after navigation, ${options.loads} loads: median ${median.toFixed(0)} ms, ` +
    `fastest ${firstFrames[0].toFixed(0)} ms, slowest ${firstFrames[firstFrames.length - 1].toFixed(0)} ms`);


  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.url);
  await waitForCopies(page, 30);
  const root = process.pid;
  const before = cpuTicks(root);
  const copiesBefore = await page.evaluate(() => Module.page.copies);
  await new Promise((done) => setTimeout(done, options.seconds * 1000));
  const after = cpuTicks(root);
  const copies = (await page.evaluate(() => Module.page.copies)) - copiesBefore;
  console.log(`title screen for ${options.seconds} s: ${(copies / options.seconds).toFixed(1)} frames a second`);
  let total = 0;
  for (const type of Object.keys(after).sort()) {
    const used = (after[type] - (before[type] || 0)) / ticksPerSecond;
    total += used;
    console.log(`  ${type.padEnd(9)} ${(100 * used / options.seconds).toFixed(1)} % of a core`);
  }
  console.log(`  all       ${(100 * total / options.seconds).toFixed(1)} % of a core`);
  await context.close();
} finally {
  await browser.close();
  site.server.close();
}
