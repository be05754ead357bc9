// One way to drive the page in each browser engine, so a test is written once and runs in every
// one: Chromium through playwright-core, Firefox ESR through WebDriver BiDi (puppeteer-core) and
// WebKitGTK through WebKitWebDriver (a W3C WebDriver client, selenium-webdriver, under a private
// Xvfb). A tab reads and runs script in the page, presses keys, touches, reloads and reports what
// went wrong in the page. What an engine cannot do it says in `lacks`, and the tests say so by name.
import { spawn } from 'node:child_process';
import { accessSync, constants, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';

import { findChromium, launchBrowser } from './support.mjs';

// RZ_WEB_ENGINES picks some (a comma-separated list); all three run by default.
export const ALL_ENGINES = ['chromium', 'firefox', 'webkit'];
export const ENGINES = (process.env.RZ_WEB_ENGINES || ALL_ENGINES.join(','))
  .split(',').map((name) => name.trim()).filter(Boolean);
for (const name of ENGINES) {
  if (!ALL_ENGINES.includes(name)) throw new Error(`RZ_WEB_ENGINES: no engine "${name}" (${ALL_ENGINES.join(', ')})`);
}

// What each engine cannot do, which its tests name.
export const LACKS = {
  chromium: { scriptWithoutGesture: 'script the driver runs in the page counts as a gesture' },
  firefox: { scriptWithoutGesture: 'script the driver runs in the page counts as a gesture' },
  webkit: {
    touch: 'WebDriver touch reaches WebKitGTK as mouse events: synthetic touch PointerEvents instead',
    loadErrors: 'WebKitWebDriver runs no script before the page\'s: errors are caught from the load on',
    emulation: 'WebKitGTK emulates no device pixel ratio, touch screen or safe-area insets: no pad',
  },
};

const KEYS = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', a: 'a', b: 'b', start: 'Enter' };
const WEBDRIVER_KEYS = { ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT, Enter: Key.ENTER, Escape: Key.ESCAPE };
// A game key's browser key name, or the key name itself.
const keyName = (key) => KEYS[key] || key;

function onPath(names, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error(`no ${names[0]} on PATH (install Debian's package, or set ${variable})`);
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Polls `fn(arg)` in the page until it is truthy; its value.
async function poll(tab, fn, arg, { timeout = 10000, interval = 20, what = String(fn) } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await tab.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`${tab.engine}: timed out after ${timeout} ms waiting for ${what}`);
    await sleep(interval);
  }
}

// What every tab offers on top of its engine's own few calls.
class Tab {
  constructor(engine) {
    this.engine = engine;
    this.problems = [];
  }
  // As playwright's page has it, so the suite's helpers take a tab too.
  waitForFunction(fn, arg = null, { timeout = 10000, polling = 20 } = {}) {
    return poll(this, fn, arg, { timeout, interval: polling });
  }
  get keyboard() {
    return { down: (key) => this.keyDown(key), up: (key) => this.keyUp(key), press: (key) => this.press(key) };
  }
  // What went wrong in the page so far: console errors and uncaught errors.
  async errors() { return this.problems; }
  script() { return this.evaluate(() => Module.page.script()); }
  // The element's box in CSS pixels of the viewport, or null when it is not shown.
  box(selector) {
    return this.evaluate((query) => {
      const element = document.querySelector(query);
      if (!element) return null;
      const box = element.getBoundingClientRect();
      return box.width === 0 && box.height === 0 ? null : { x: box.x, y: box.y, width: box.width, height: box.height };
    }, selector);
  }
  text(selector) { return this.evaluate((query) => document.querySelector(query).textContent, selector); }
  async press(key) { await this.keyDown(key); await this.keyUp(key); }
}

// A tab on a page object of playwright's or puppeteer's, which agree on these calls.
class PageTab extends Tab {
  constructor(engine, page) {
    super(engine);
    this.page = page;
    page.on('console', (message) => {
      if (message.type() === 'error') this.problems.push('console: ' + message.text());
    });
    page.on('pageerror', (error) => this.problems.push('page error: ' + error.message));
  }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  keyDown(key) { return this.page.keyboard.down(keyName(key)); }
  keyUp(key) { return this.page.keyboard.up(keyName(key)); }
  async reload() { await this.page.reload(); }
  close() { return this.page.close(); }
}

// ---- Chromium: playwright-core, with its own touch input through the DevTools protocol ----
class ChromiumTab extends PageTab {
  constructor(page, cdp) {
    super('chromium', page);
    this.cdp = cdp;
  }
  // One finger: down, moves and up at points in CSS pixels of the viewport.
  touchDown(x, y) { return this.touchSend('touchStart', [{ x, y, id: 1 }]); }
  touchMove(x, y) { return this.touchSend('touchMove', [{ x, y, id: 1 }]); }
  touchUp() { return this.touchSend('touchEnd', []); }
  async touchSend(type, touchPoints) {
    if (!this.cdp) this.cdp = await this.page.context().newCDPSession(this.page);
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  click(selector) { return this.page.locator(selector).click(); }
}

class ChromiumEngine {
  constructor() {
    this.name = 'chromium';
    this.lacks = LACKS.chromium;
  }
  async start() { this.browser = await launchBrowser(); return this; }
  // A profile of its own (storage, service workers, locks); `options`: viewport, ratio, touch.
  async profile({ viewport = { width: 1000, height: 760 }, ratio = 1, touch = false } = {}) {
    const context = await this.browser.newContext({ viewport, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch });
    return {
      open: async (url) => {
        const tab = new ChromiumTab(await context.newPage());
        await tab.page.goto(url);
        return tab;
      },
      offline: () => context.setOffline(true),
      close: () => context.close(),
    };
  }
  close() { return this.browser.close(); }
}

// ---- Firefox ESR: WebDriver BiDi through puppeteer-core ----
class FirefoxTab extends PageTab {
  constructor(page) {
    super('firefox', page);
  }
  touchDown(x, y) { return this.page.touchscreen.touchStart(x, y); }
  touchMove(x, y) { return this.page.touchscreen.touchMove(x, y); }
  touchUp() { return this.page.touchscreen.touchEnd(); }
  click(selector) { return this.page.click(selector); }
}

// Firefox runs an audio context only with a sound device: a private PulseAudio with a null sink.
async function startPulse() {
  const dir = mkdtempSync(join(tmpdir(), 'rz-pulse-'));
  const socket = join(dir, 'native');
  const server = spawn(onPath(['pulseaudio'], 'RZ_PULSEAUDIO'), ['--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '-n', '--load=module-null-sink', `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { stdio: 'ignore', env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir } });
  for (let tries = 0; tries < 50 && !existsSync(socket); tries += 1) {
    if (server.exitCode !== null) break;
    await sleep(100);
  }
  if (!existsSync(socket)) {
    server.kill();
    throw new Error('firefox: PulseAudio did not start, so no audio context could run');
  }
  return { server, dir, address: `unix:${socket}` };
}

class FirefoxEngine {
  constructor() {
    this.name = 'firefox';
    this.lacks = LACKS.firefox;
    this.browsers = new Map();
  }
  async start() {
    this.pulse = await startPulse();
    await this.browser(false);
    return this;
  }
  // A touch screen is the whole browser's in Firefox: a second browser has one.
  async browser(touch) {
    if (!this.browsers.has(touch)) {
      this.browsers.set(touch, await puppeteer.launch({
        browser: 'firefox',
        executablePath: onPath(['firefox-esr', 'firefox'], 'RZ_FIREFOX'),
        headless: true,
        env: { ...process.env, PULSE_SERVER: this.pulse.address },
        extraPrefsFirefox: touch ? { 'dom.maxtouchpoints.testing.value': 5, 'dom.w3c_touch_events.enabled': 1 } : {},
      }));
    }
    return this.browsers.get(touch);
  }
  async profile({ viewport = { width: 1000, height: 760 }, ratio = 1, touch = false } = {}) {
    const context = await (await this.browser(touch)).createBrowserContext();
    return {
      open: async (url) => {
        const page = await context.newPage();
        await page.setViewport({ ...viewport, deviceScaleFactor: ratio });
        const tab = new FirefoxTab(page);
        await page.goto(url);
        return tab;
      },
      offline: async () => {},  // the tests stop the server: the network is gone for the page
      close: () => context.close(),
    };
  }
  async close() {
    for (const browser of this.browsers.values()) await browser.close();
    this.pulse?.server.kill();
    if (this.pulse) rmSync(this.pulse.dir, { recursive: true, force: true });
  }
}

// ---- WebKitGTK: WebKitWebDriver and its MiniBrowser under a private Xvfb ----
function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function startXvfb() {
  for (let display = 121; display < 160; display += 1) {
    if (existsSync(`/tmp/.X${display}-lock`) || existsSync(`/tmp/.X11-unix/X${display}`)) continue;
    const server = spawn(onPath(['Xvfb'], 'RZ_XVFB'), [`:${display}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
      { stdio: 'ignore' });
    for (let tries = 0; tries < 50; tries += 1) {
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return { server, display: `:${display}` };
      if (server.exitCode !== null) break;
      await sleep(100);
    }
    server.kill();
  }
  throw new Error('webkit: could not start Xvfb for WebKitWebDriver');
}

// Where Debian keeps WebKitGTK's MiniBrowser, which WebKitWebDriver drives.
function findMiniBrowser() {
  if (process.env.RZ_MINIBROWSER) return process.env.RZ_MINIBROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const candidate = join(dir, api, 'MiniBrowser');
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('webkit: no MiniBrowser (install Debian\'s webkit2gtk-driver, or set RZ_MINIBROWSER)');
}

// Until the driver returns from a navigation the page's errors are out of reach: WebKitWebDriver
// speaks no BiDi and runs no script before the page's own. From then on they are caught here.
const WATCH_ERRORS = () => {
  if (window.rzProblems) return;
  window.rzProblems = [];
  const error = console.error.bind(console);
  console.error = (...args) => {
    window.rzProblems.push('console: ' + args.join(' '));
    error(...args);
  };
  window.addEventListener('error', (event) => window.rzProblems.push('page error: ' + event.message));
  window.addEventListener('unhandledrejection', (event) => window.rzProblems.push('page error: ' + event.reason));
};

class WebKitTab extends Tab {
  constructor(driver, handle) {
    super('webkit');
    this.driver = driver;
    this.handle = handle;
    this.seen = [];
  }
  async use() {
    if (this.driver.current !== this.handle) {
      await this.driver.wd.switchTo().window(this.handle);
      this.driver.current = this.handle;
    }
    return this.driver.wd;
  }
  async evaluate(fn, arg = null) {
    const wd = await this.use();
    return wd.executeScript(`return (${fn})(arguments[0]);`, arg);
  }
  async watch() {
    await this.evaluate(WATCH_ERRORS);
  }
  // The page's problems so far, kept over reloads.
  async collect() {
    const now = await this.evaluate(() => (window.rzProblems || []).slice()).catch(() => this.seen);
    this.problems.push(...now.slice(this.seen.length));
    this.seen = now;
  }
  async errors() {
    await this.collect();
    return this.problems;
  }
  async keyDown(key) {
    const name = keyName(key);
    await (await this.use()).actions().keyDown(WEBDRIVER_KEYS[name] || name).perform();
  }
  async keyUp(key) {
    const name = keyName(key);
    await (await this.use()).actions().keyUp(WEBDRIVER_KEYS[name] || name).perform();
  }
  // WebDriver's touch reaches WebKitGTK as mouse events, which the screen ignores by design: the
  // page's own touch path is fed touch PointerEvents instead.
  touchDown(x, y) { return this.pointer('pointerdown', x, y); }
  touchMove(x, y) { return this.pointer('pointermove', x, y); }
  touchUp() { return this.pointer('pointerup', null, null); }
  pointer(type, x, y) {
    return this.evaluate(([type, x, y]) => {
      const at = x === null ? window.rzTouchAt : { x, y };
      window.rzTouchAt = at;
      const target = document.elementFromPoint(at.x, at.y) || document.body;
      target.dispatchEvent(new PointerEvent(type, { pointerId: 7, pointerType: 'touch', isPrimary: true,
        clientX: at.x, clientY: at.y, button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1,
        bubbles: true, cancelable: true, composed: true }));
    }, [type, x, y]);
  }
  async click(selector) {
    const wd = await this.use();
    await (await wd.findElement({ css: selector })).click();
  }
  async reload() {
    await this.collect();
    this.seen = [];
    await (await this.use()).navigate().refresh();
    await this.watch();
  }
  async close() {
    await this.collect().catch(() => {});
    const wd = await this.use();
    await wd.close();
    const left = await wd.getAllWindowHandles();
    this.driver.current = null;
    if (left.length > 0) {
      await wd.switchTo().window(left[0]);
      this.driver.current = left[0];
    }
  }
}

class WebKitEngine {
  constructor() {
    this.name = 'webkit';
    this.lacks = LACKS.webkit;
  }
  async start() {
    this.xvfb = await startXvfb();
    this.port = await freePort();
    this.process = spawn(onPath(['WebKitWebDriver'], 'RZ_WEBKITWEBDRIVER'), [`--port=${this.port}`],
      { stdio: 'ignore', env: { ...process.env, DISPLAY: this.xvfb.display } });
    const capabilities = {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
    };
    for (let tries = 0; ; tries += 1) {
      try {
        this.wd = await new Builder().usingServer(`http://127.0.0.1:${this.port}`).withCapabilities(capabilities).build();
        break;
      } catch (error) {
        if (tries >= 50 || this.process.exitCode !== null) throw new Error(`webkit: no WebDriver session: ${error.message}`);
        await sleep(100);
      }
    }
    this.blank = await this.wd.getWindowHandle();
    this.current = this.blank;
    return this;
  }
  // One browser session, so one profile at a time: a profile's close clears what the site kept.
  async profile({ viewport = { width: 1000, height: 760 } } = {}) {
    const handles = [];
    let origin = null;
    return {
      // A window each: MiniBrowser keeps a tab behind another hidden, and runs its timers slowly.
      open: async (url) => {
        origin = origin || url;
        await this.wd.switchTo().newWindow('window');
        await this.wd.manage().window().setRect({ width: viewport.width, height: viewport.height });
        const handle = await this.wd.getWindowHandle();
        this.current = handle;
        handles.push(handle);
        const tab = new WebKitTab(this, handle);
        await this.wd.get(url);
        await tab.watch();
        return tab;
      },
      offline: async () => {},
      close: async () => {
        const open = await this.wd.getAllWindowHandles();
        const mine = handles.filter((handle) => open.includes(handle));
        if (mine.length === 0) return;
        // What the site kept goes with the profile: storage, workers and caches. Deleted from a
        // page of the same origin that runs no game, once the game's pages are gone (a database
        // with a connection open is deleted only when it closes).
        for (const handle of mine.slice(1)) {
          await this.wd.switchTo().window(handle);
          await this.wd.close();
        }
        await this.wd.switchTo().window(mine[0]);
        // A server the test has stopped leaves nothing to clear that another test's origin shares.
        const cleared = await this.wd.get(new URL('manifest.webmanifest', origin).href).then(() => this.wd.executeAsyncScript(`const done = arguments[arguments.length - 1];
          (async () => {
            for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
            for (const name of await caches.keys()) await caches.delete(name);
            for (const db of await indexedDB.databases()) {
              await new Promise((deleted) => {
                const request = indexedDB.deleteDatabase(db.name);
                request.onsuccess = request.onerror = () => deleted();
              });
            }
          })().then(() => done(''), (error) => done(String(error)));`), (error) => String(error));
        if (cleared) console.log(`# webkit: what ${origin} kept could not be cleared: ${cleared}`);
        await this.wd.close();
        await this.wd.switchTo().window(this.blank);
        this.current = this.blank;
      },
    };
  }
  async close() {
    await this.wd?.quit().catch(() => {});
    this.process?.kill();
    this.xvfb?.server.kill();
  }
}

const KINDS = { chromium: ChromiumEngine, firefox: FirefoxEngine, webkit: WebKitEngine };

export async function launchEngine(name) {
  const engine = new KINDS[name]();
  try {
    return await engine.start();
  } catch (error) {
    await engine.close().catch(() => {});
    throw error;
  }
}

// Tells which engines are tried; Chromium's binary is the suite's own.
export function engineBinary(name) {
  if (name === 'chromium') return findChromium();
  if (name === 'firefox') return onPath(['firefox-esr', 'firefox'], 'RZ_FIREFOX');
  return onPath(['WebKitWebDriver'], 'RZ_WEBKITWEBDRIVER');
}
