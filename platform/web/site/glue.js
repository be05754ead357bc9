// What passes between the page and the game. The web device (platform/web/*.cpp, through EM_JS)
// calls the helpers in Module.page; the page calls the game's exported functions through `game`;
// razezade.js takes the object made here as its Module. Every helper here hands its work to the
// page's part that does it.
import { cancelSleep, sleepUntil } from './clock.js';
import { showEnded } from './ended.js';
import { lock, lockHeld, unlock, unlockAll } from './instance.js';
import { keepForOffline } from './offline.js';
import { canvas, present } from './screen.js';
import { audioState, counts, play, stop } from './sound.js';
import { prepareFiles, sessionScript, storing, stored, sync } from './storage.js';
import { announce, announceChange, focusedCell, showBoard, showLevels } from './board.js';
import { describe } from './words.js';
import { showReport } from './report.js';

let runtime = null;

// The game's functions, which exist once its runtime is up (`ready`).
export const game = {
  ready: false,
  touch(button, down) { runtime._rz_touch(button, down ? 1 : 0); },
  tap(x, y) { runtime._rz_screen_tap(x, y); },
  swipe(direction) { runtime._rz_screen_swipe(direction); },
  cell(column, row) { runtime._rz_activate_cell(column, row); },
  level(level) { runtime._rz_choose_level(level); },
  read() { runtime._rz_read_screen(); },
};

const moments = new Float64Array(1024);  // the last frames' moments on the game's clock, by copy

// What the device calls, and what the page has seen of the game, for its tests and benchmarks.
const page = {
  copies: 0,
  copiedAt: null,
  presented: 0,
  titleShownAt: null,
  get storage() { return stored.state; },
  get syncs() { return stored.syncs; },
  get sound() { return counts; },
  state: 'loading',

  present(rgba, width, height) {
    present(rgba, width, height);
    page.presented += 1;
  },
  // The label, and what changed for the live region to announce (empty: nothing new).
  describe(label, live, help) {
    describe(label);
    announceChange(live);
    showReport(help);
  },
  board: showBoard,
  levels: showLevels,
  announce,
  focusedCell,
  // `at` is the frame's moment on the game's clock: at rest, frames that change nothing are run
  // together when the next change is due, each on its own moment.
  copied(copies, at) {
    page.copies = copies;
    page.copiedAt = at;
    moments[copies % moments.length] = at;
    // Copy 1 is the black frame, 2 the loading frame, 3 the first title frame.
    if (copies === 3 && page.titleShownAt === null) page.titleShownAt = performance.now();
    if (page.state === 'loading') page.state = 'running';
    keepForOffline();
  },
  // How many of the last frames began at or after `moment` (performance.now()): a frame run late,
  // after a sleep, still began at its own moment.
  framesSince(moment) {
    let count = 0;
    while (count < Math.min(page.copies, moments.length) &&
      moments[(page.copies - count) % moments.length] >= moment) count += 1;
    return count;
  },
  play,
  stop,
  sync,
  sleepUntil,
  cancelSleep,
  storing,
  audioState,
  warn(text) { console.warn('razezade: ' + text); },
  lock,
  unlock,
  lockHeld,
  ended(otherCopy) {
    page.state = otherCopy ? 'other-tab' : 'ended';
    keepForOffline();
    unlockAll();
    showEnded(otherCopy);
  },
  script: sessionScript,
};

// The Module for razezade.js: the canvas, the helpers, and the files put in place before main.
export function createRuntime() {
  runtime = {
    canvas,
    page,
    preRun: [() => prepareFiles(runtime)],
    onRuntimeInitialized: () => { game.ready = true; },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  return runtime;
}
