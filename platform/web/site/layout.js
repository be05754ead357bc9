// The screen in whole device pixels, as large as fits beside the pad.
// Each game pixel is k device pixels square, so at any devicePixelRatio the pixels are even.
// With a touch screen the pad goes below the screen in portrait and either side of it in
// landscape, at least 44 CSS pixels a button, growing into the room the screen leaves.
import { canvas, HEIGHT, WIDTH } from './screen.js';

export const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
export const dpad = document.getElementById('dpad');
export const actions = document.getElementById('actions');
const help = document.getElementById('help');
const EDGE = 10;  // from the viewport's edges
const SPACE = 12;  // between the screen and the pad, and between the pad's halves
// The pad's measures at unit size; the unit runs from where Start is 44 px tall to 1.4.
const CELL = 52;
export const GAP = 8;
const ROUND = 58;
const PILL = { width: 84, height: 46 };
const UNIT_MIN = 44 / PILL.height;
const UNIT_MAX = 1.4;
const DPAD_SIZE = 3 * CELL + 2 * GAP;
const ACTIONS = { width: 2 * ROUND + GAP, height: 1.5 * ROUND + GAP + PILL.height };

function place(element, x, y, width, height) {
  element.style.left = x + 'px';
  element.style.top = y + 'px';
  element.style.width = width + 'px';
  element.style.height = height + 'px';
}
function placePad(unit, dpadX, dpadY, actionsX, actionsY) {
  const cell = CELL * unit;
  const step = (CELL + GAP) * unit;
  place(dpad, dpadX, dpadY, DPAD_SIZE * unit, DPAD_SIZE * unit);
  place(document.getElementById('up'), step, 0, cell, cell);
  place(document.getElementById('left'), 0, step, cell, cell);
  place(document.getElementById('right'), 2 * step, step, cell, cell);
  place(document.getElementById('down'), step, 2 * step, cell, cell);
  const round = ROUND * unit;
  place(actions, actionsX, actionsY, ACTIONS.width * unit, ACTIONS.height * unit);
  place(document.getElementById('b'), 0, round / 2, round, round);
  place(document.getElementById('a'), round + GAP * unit, 0, round, round);
  place(document.getElementById('start'), (ACTIONS.width - PILL.width) * unit / 2,
    (1.5 * ROUND + GAP) * unit, PILL.width * unit, PILL.height * unit);
}

// The largest whole k whose screen fits `room` (a function of the screen's CSS size), or 0.
function largestWhole(ratio, room) {
  let k = Math.floor(Math.max(window.innerWidth, window.innerHeight) * ratio / WIDTH) + 1;
  while (k > 0 && !room(WIDTH * k / ratio, HEIGHT * k / ratio)) k -= 1;
  return k;
}

function fit() {
  const ratio = window.devicePixelRatio || 1;
  const width = window.innerWidth;
  const height = window.innerHeight;
  const landscape = touch && width > height;
  // The room the pad needs at its smallest, beside or below a screen of w x h.
  const room = !touch ? (w, h) => w <= width && h <= height
    : landscape ? (w, h) => h <= height && (width - w) / 2 >= EDGE + SPACE + DPAD_SIZE * UNIT_MIN &&
        height >= 2 * EDGE + DPAD_SIZE * UNIT_MIN
      : (w, h) => w <= width && width >= 2 * EDGE + SPACE + (DPAD_SIZE + ACTIONS.width) * UNIT_MIN &&
        h + SPACE + DPAD_SIZE * UNIT_MIN + EDGE <= height;
  const k = largestWhole(ratio, room);
  let screenWidth;
  let screenHeight;
  if (k > 0) {
    screenWidth = WIDTH * k / ratio;
    screenHeight = HEIGHT * k / ratio;
  } else {
    // Smaller than one device pixel a game pixel: the largest scale that fits.
    const padBelow = touch && !landscape ? SPACE + DPAD_SIZE * UNIT_MIN + EDGE : 0;
    const padBeside = landscape ? 2 * (EDGE + SPACE + DPAD_SIZE * UNIT_MIN) : 0;
    const scale = Math.max(0.1, Math.min((width - padBeside) / WIDTH, (height - padBelow) / HEIGHT));
    screenWidth = WIDTH * scale;
    screenHeight = HEIGHT * scale;
  }
  // On a whole device pixel, so no game pixel is split.
  const snap = (value) => Math.round(value * ratio) / ratio;
  const x = snap((width - screenWidth) / 2);
  let y = snap((height - screenHeight) / 2);
  if (touch && landscape) {
    const side = (width - screenWidth) / 2;
    const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX, (side - EDGE - SPACE) / DPAD_SIZE,
      (height - 2 * EDGE) / DPAD_SIZE));
    const dpadSize = DPAD_SIZE * unit;
    placePad(unit, (side - SPACE - dpadSize) / 2 + EDGE / 2, (height - dpadSize) / 2,
      width - side + SPACE + (side - SPACE - ACTIONS.width * unit) / 2 - EDGE / 2,
      (height - ACTIONS.height * unit) / 2);
  } else if (touch) {
    const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX,
      (width - 2 * EDGE - SPACE) / (DPAD_SIZE + ACTIONS.width),
      (height - screenHeight - SPACE - EDGE) / DPAD_SIZE));
    const padHeight = DPAD_SIZE * unit;
    // What height is left is shared above, between and below.
    const spare = Math.max(0, height - screenHeight - SPACE - padHeight - EDGE);
    y = snap(spare / 3);
    const padY = y + screenHeight + SPACE + spare / 3;
    const halves = width - 2 * EDGE - (DPAD_SIZE + ACTIONS.width) * unit;
    placePad(unit, EDGE + halves / 4, padY, width - EDGE - halves / 4 - ACTIONS.width * unit,
      padY + (padHeight - ACTIONS.height * unit) / 2);
  }
  canvas.style.left = x + 'px';
  canvas.style.top = y + 'px';
  canvas.style.width = screenWidth + 'px';
  canvas.style.height = screenHeight + 'px';
  // The keys' help under the screen where a keyboard plays and there is room; else for screen
  // readers only.
  help.removeAttribute('style');
  help.classList.toggle('unseen', touch);
  if (!touch) {
    const helpWidth = Math.min(width - 2 * EDGE, 480);
    help.style.left = (width - helpWidth) / 2 + 'px';
    help.style.top = y + screenHeight + SPACE + 'px';
    help.style.width = helpWidth + 'px';
    if (y + screenHeight + SPACE + help.offsetHeight > height) {
      help.removeAttribute('style');
      help.classList.add('unseen');
    }
  }
}

// Lays the page out now and again whenever the window changes size.
export function startLayout() {
  if (touch) document.body.classList.add('touch');
  window.addEventListener('resize', fit);
  fit();
}
