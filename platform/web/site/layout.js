// The screen in whole device pixels, as large as fits beside the pad.
// Each game pixel is k device pixels square, so at any devicePixelRatio the pixels are even.
// With a touch screen the pad goes below the screen in portrait and either side of it in
// landscape, at least 44 CSS pixels a button and 8 apart, growing into the room the screen leaves.
// A phone too narrow for the pad's halves side by side (under about 320 CSS pixels) has B, A and
// Start in a row under the D-pad. Nothing goes under a notch or a home indicator: the layout keeps
// within the safe area the browser tells of.
import { canvas, HEIGHT, WIDTH } from './screen.js';

export const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
export const dpad = document.getElementById('dpad');
export const actions = document.getElementById('actions');
const help = document.getElementById('help');
const insets = document.getElementById('insets');
const EDGE = 10;  // from the safe area's edges
const SPACE = 12;  // between the screen and the pad, and between the pad's halves
// The pad's measures at unit size; the unit runs from where Start is 44 px tall to 1.4. The gap
// between buttons is 8 px or more at the smallest unit.
const CELL = 52;
export const GAP = 9;
const ROUND = 58;
const PILL = { width: 84, height: 46 };
const UNIT_MIN = 44 / PILL.height;
const UNIT_MAX = 1.4;
const DPAD_SIZE = 3 * CELL + 2 * GAP;
const ACTIONS = { width: 2 * ROUND + GAP, height: 1.5 * ROUND + GAP + PILL.height };
// B, A and Start in a row, for the narrowest phones.
const ROW = { width: 2 * ROUND + PILL.width + 2 * GAP, height: ROUND };

function place(element, x, y, width, height) {
  element.style.left = x + 'px';
  element.style.top = y + 'px';
  element.style.width = width + 'px';
  element.style.height = height + 'px';
}
function placeDpad(unit, x, y) {
  const cell = CELL * unit;
  const step = (CELL + GAP) * unit;
  place(dpad, x, y, DPAD_SIZE * unit, DPAD_SIZE * unit);
  place(document.getElementById('up'), step, 0, cell, cell);
  place(document.getElementById('left'), 0, step, cell, cell);
  place(document.getElementById('right'), 2 * step, step, cell, cell);
  place(document.getElementById('down'), step, 2 * step, cell, cell);
}
// B low and A high, Start under them; or, in a row, B, A and Start.
function placeActions(unit, x, y, row) {
  const round = ROUND * unit;
  const gap = GAP * unit;
  const pill = { width: PILL.width * unit, height: PILL.height * unit };
  if (row) {
    place(actions, x, y, ROW.width * unit, ROW.height * unit);
    place(document.getElementById('b'), 0, 0, round, round);
    place(document.getElementById('a'), round + gap, 0, round, round);
    place(document.getElementById('start'), 2 * (round + gap), (round - pill.height) / 2, pill.width, pill.height);
    return;
  }
  place(actions, x, y, ACTIONS.width * unit, ACTIONS.height * unit);
  place(document.getElementById('b'), 0, round / 2, round, round);
  place(document.getElementById('a'), round + gap, 0, round, round);
  place(document.getElementById('start'), (ACTIONS.width - PILL.width) * unit / 2, 1.5 * round + gap,
    pill.width, pill.height);
}

// The largest whole k whose screen fits `room` (a function of the screen's CSS size), or 0.
function largestWhole(ratio, room) {
  let k = Math.floor(Math.max(window.innerWidth, window.innerHeight) * ratio / WIDTH) + 1;
  while (k > 0 && !room(WIDTH * k / ratio, HEIGHT * k / ratio)) k -= 1;
  return k;
}

// The safe area's insets in CSS pixels, as env(safe-area-inset-*) gives them to #insets.
function safeInsets() {
  const style = getComputedStyle(insets);
  const px = (value) => parseFloat(value) || 0;
  return { top: px(style.paddingTop), right: px(style.paddingRight), bottom: px(style.paddingBottom),
    left: px(style.paddingLeft) };
}

function fit() {
  const ratio = window.devicePixelRatio || 1;
  const inset = touch ? safeInsets() : { top: 0, right: 0, bottom: 0, left: 0 };
  // The safe area: all that follows is laid out in it, from (left, top).
  const left = inset.left;
  const top = inset.top;
  const width = Math.max(0, window.innerWidth - inset.left - inset.right);
  const height = Math.max(0, window.innerHeight - inset.top - inset.bottom);
  const landscape = touch && width > height;
  const pairWidth = 2 * EDGE + SPACE + (DPAD_SIZE + ACTIONS.width) * UNIT_MIN;
  const stacked = touch && !landscape && width < pairWidth;
  // The height the pad takes below the screen at its smallest.
  const padBelow = stacked ? SPACE + (DPAD_SIZE + ROW.height) * UNIT_MIN + SPACE + EDGE
    : SPACE + DPAD_SIZE * UNIT_MIN + EDGE;
  // The room the pad needs at its smallest, beside or below a screen of w x h.
  const room = !touch ? (w, h) => w <= width && h <= height
    : landscape ? (w, h) => h <= height && (width - w) / 2 >= EDGE + SPACE + DPAD_SIZE * UNIT_MIN &&
        height >= 2 * EDGE + DPAD_SIZE * UNIT_MIN
      : (w, h) => w <= width - (stacked ? 2 * EDGE : 0) && h + padBelow <= height;
  const k = largestWhole(ratio, room);
  let screenWidth;
  let screenHeight;
  if (k > 0) {
    screenWidth = WIDTH * k / ratio;
    screenHeight = HEIGHT * k / ratio;
  } else {
    // Smaller than one device pixel a game pixel: the largest scale that fits.
    const below = touch && !landscape ? padBelow : 0;
    const beside = landscape ? 2 * (EDGE + SPACE + DPAD_SIZE * UNIT_MIN) : 0;
    const scale = Math.max(0.1, Math.min((width - beside) / WIDTH, (height - below) / HEIGHT));
    screenWidth = WIDTH * scale;
    screenHeight = HEIGHT * scale;
  }
  // On a whole device pixel, so no game pixel is split.
  const snap = (value) => Math.round(value * ratio) / ratio;
  const x = snap(left + (width - screenWidth) / 2);
  let y = snap(top + (height - screenHeight) / 2);
  if (touch && landscape) {
    const side = (width - screenWidth) / 2;
    const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX, (side - EDGE - SPACE) / DPAD_SIZE,
      (height - 2 * EDGE) / DPAD_SIZE));
    const dpadSize = DPAD_SIZE * unit;
    placeDpad(unit, left + (side - SPACE - dpadSize) / 2 + EDGE / 2, top + (height - dpadSize) / 2);
    placeActions(unit, left + width - side + SPACE + (side - SPACE - ACTIONS.width * unit) / 2 - EDGE / 2,
      top + (height - ACTIONS.height * unit) / 2, false);
  } else if (touch && stacked) {
    const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX, (width - 2 * EDGE) / ROW.width,
      (height - screenHeight - 2 * SPACE - EDGE) / (DPAD_SIZE + ROW.height)));
    const padHeight = (DPAD_SIZE + ROW.height) * unit + SPACE;
    const spare = Math.max(0, height - screenHeight - SPACE - padHeight - EDGE);
    y = snap(top + spare / 3);
    const padY = y + screenHeight + SPACE + spare / 3;
    placeDpad(unit, left + (width - DPAD_SIZE * unit) / 2, padY);
    placeActions(unit, left + (width - ROW.width * unit) / 2, padY + DPAD_SIZE * unit + SPACE, true);
  } else if (touch) {
    const unit = Math.max(UNIT_MIN, Math.min(UNIT_MAX,
      (width - 2 * EDGE - SPACE) / (DPAD_SIZE + ACTIONS.width),
      (height - screenHeight - SPACE - EDGE) / DPAD_SIZE));
    const padHeight = DPAD_SIZE * unit;
    // What height is left is shared above, between and below.
    const spare = Math.max(0, height - screenHeight - SPACE - padHeight - EDGE);
    y = snap(top + spare / 3);
    const padY = y + screenHeight + SPACE + spare / 3;
    // What width is left beyond the edges and the space between the halves: a quarter each side,
    // half between.
    const free = Math.max(0, width - 2 * EDGE - SPACE - (DPAD_SIZE + ACTIONS.width) * unit);
    const dpadX = left + EDGE + free / 4;
    placeDpad(unit, dpadX, padY);
    placeActions(unit, dpadX + DPAD_SIZE * unit + SPACE + free / 2, padY + (padHeight - ACTIONS.height * unit) / 2, false);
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
