// The board and the level list for a player who cannot see the screen: a grid of 8 x 8 cells laid
// over the board on the canvas, each named by the game view's words ("row 4, column 6, on"), the
// selector's cell the current one; the list as a listbox of every level with its records. Both
// mirror the game view whenever it changes (platform/web/web_device.cpp). Activating a cell or a
// level (Enter or Space on a focused cell, a click, a screen reader's double tap) plays the keys
// of a tap on it; the game's own keys work as ever, and the focus, on a cell, follows the selector.
import { game } from './glue.js';
import { canvas, HEIGHT } from './screen.js';

const SIDE = 8;
const BOARD_HEIGHT = 176;  // the board is the screen's top 176 x 176 pixels
const grid = document.getElementById('board');
const list = document.getElementById('levels');
const read = document.getElementById('read');
const said = document.getElementById('said');
const cells = [];
let current = 0;  // the selector's cell, row * 8 + column
let followed = null;  // the name of the cell the focus just moved to with the selector

// Over the canvas's board, wherever the layout puts the canvas.
function placeGrid() {
  const style = canvas.style;
  grid.style.left = style.left;
  grid.style.top = style.top;
  grid.style.width = style.width;
  grid.style.height = (parseFloat(style.height) * BOARD_HEIGHT / HEIGHT) + 'px';
}

// The live region says each text once; the same text again (the board read twice) is made to
// differ by a space that no one hears.
export function announce(text) {
  if (!text) return;
  said.textContent = said.textContent === text ? text + '\u00a0' : text;
}

// From the device, before the words of the same change: the cell the focus follows to is named
// by the focus itself, so the live region does not say it twice.
export function announceChange(text) {
  const skip = followed !== null && text === followed;
  followed = null;
  if (!skip) announce(text);
}

export function showBoard(shown, states, names, column, row, moving, planning) {
  grid.hidden = !shown;
  read.hidden = !shown;
  const focusInGrid = grid.contains(document.activeElement);
  const next = moving ? current : row * SIDE + column;
  for (let i = 0; i < cells.length; i += 1) {
    const cell = cells[i];
    if (cell.getAttribute('aria-label') !== names[i]) cell.setAttribute('aria-label', names[i]);
    cell.classList.toggle('on', states[i] === '1');
    const here = i === next;
    // Only the selector's cell says so: "not selected" on each of the others would be noise.
    for (const name of ['aria-selected', 'aria-current']) {
      if (here) cell.setAttribute(name, 'true');
      else cell.removeAttribute(name);
    }
    cell.tabIndex = here ? 0 : -1;
  }
  // The focus follows the selector once a tap's keys are played, not through every cell on the way.
  if (shown && focusInGrid && !planning && cells[next] !== document.activeElement) {
    cells[next].focus();
    followed = names[next];
  }
  current = next;
}

export function showLevels(shown, names, chosen) {
  list.hidden = !shown;
  while (list.children.length > names.length) list.lastChild.remove();
  while (list.children.length < names.length) {
    const option = document.createElement('div');
    const level = list.children.length;
    option.id = 'level-' + level;
    option.setAttribute('role', 'option');
    option.addEventListener('click', () => { if (game.ready) game.level(level); });
    list.appendChild(option);
  }
  names.forEach((name, level) => {
    const option = list.children[level];
    if (option.textContent !== name) option.textContent = name;
    option.setAttribute('aria-selected', level === chosen ? 'true' : 'false');
  });
  if (chosen >= 0 && chosen < names.length) list.setAttribute('aria-activedescendant', 'level-' + chosen);
}

// The focused cell when it is not the selector's: Start there is a tap on it, not a flip where
// the selector is. -1 otherwise.
export function focusedCell() {
  const index = cells.indexOf(document.activeElement);
  return grid.hidden || index < 0 || index === current ? -1 : index;
}

export function startBoard() {
  for (let row = 0; row < SIDE; row += 1) {
    const line = document.createElement('div');
    line.setAttribute('role', 'row');
    for (let column = 0; column < SIDE; column += 1) {
      const cell = document.createElement('div');
      cell.setAttribute('role', 'gridcell');
      cell.tabIndex = -1;
      cell.style.left = (column * 100 / SIDE) + '%';
      cell.style.top = (row * 100 / SIDE) + '%';
      // A click (a screen reader's double tap; a mouse never reaches the cells) is a tap on it.
      cell.addEventListener('click', () => { if (game.ready) game.cell(column, row); });
      cells.push(cell);
      line.appendChild(cell);
    }
    grid.appendChild(line);
  }
  cells[0].tabIndex = 0;
  read.addEventListener('click', () => { if (game.ready) game.read(); });
  new MutationObserver(placeGrid).observe(canvas, { attributes: true, attributeFilter: ['style'] });
  placeGrid();
}

