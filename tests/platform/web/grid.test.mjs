// Playing by ear: levels 1 to 3 solved by acting only on the accessibility tree a screen reader
// reads (Chromium's, through CDP): the level found in the listbox by its name and pressed, each
// cell of the solution found in the grid by its name and pressed, the live region read after each
// step. After every action the grid's cells are the headless game's board for the same keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { headlessScreenshots, openGame, solveLevel, useBrowserAndSite, waitForCopies, waitFrames } from './support.mjs';

const shared = useBrowserAndSite();

// What a screen reader has: every node of the tree with its role, name and properties.
async function readTree(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const property = (node, name) => (node.properties || []).find((p) => p.name === name)?.value?.value;
  const text = (node) => (node.role?.value === 'StaticText' ? node.name.value
    : (node.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(text).join(''));
  const live = nodes.find((node) => property(node, 'live') === 'polite');
  const shown = (node) => !node.ignored;
  return {
    nodes,
    live: live ? text(live).replace(/\u00a0$/, '') : null,
    image: nodes.find((node) => node.role?.value === 'image')?.name?.value,
    cells: nodes.filter((node) => shown(node) && node.role?.value === 'gridcell'),
    options: nodes.filter((node) => shown(node) && node.role?.value === 'option'),
    named: (role, name) => nodes.find((node) => shown(node) && node.role?.value === role && node.name?.value === name),
    property,
  };
}

// The grid as the tree says it: 8 strings of 8 '0'/'1', rows top to bottom, as the trace has it.
function boardOf(tree) {
  assert.equal(tree.cells.length, 64, 'the grid has 64 cells');
  const rows = Array.from({ length: 8 }, () => Array(8).fill('?'));
  for (const cell of tree.cells) {
    const match = /^row (\d), column (\d), (on|off)$/.exec(cell.name.value);
    assert.ok(match, `a cell's name: ${cell.name.value}`);
    rows[Number(match[1]) - 1][Number(match[2]) - 1] = match[3] === 'on' ? '1' : '0';
  }
  return rows.map((row) => row.join(''));
}

// Pressing a node as a screen reader does: a click on it (a double tap), or the focus on it and
// Enter (a desktop screen reader's focus mode).
async function press(cdp, node, how) {
  const backendNodeId = node.backendDOMNodeId;
  if (how === 'click') {
    const { object } = await cdp.send('DOM.resolveNode', { backendNodeId });
    await cdp.send('Runtime.callFunctionOn', { objectId: object.objectId, functionDeclaration: 'function () { this.click(); }' });
  } else {
    await cdp.send('DOM.focus', { backendNodeId });
    for (const type of ['keyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    }
  }
}

async function key(page, name) {
  await page.keyboard.down(name);
  await waitFrames(page, 2);
  await page.keyboard.up(name);
}

// Every board the page is given, with the display copy it came after: the grid's cells and the
// selector's cell (while it rests) from then on, until the next; and every announcement.
async function recordBoards(page) {
  await page.evaluate(() => {
    window.boards = [];
    const board = Module.page.board;
    Module.page.board = (shown, states, names, column, row, moving, ...rest) => {
      window.boards.push({ copies: Module.page.copies, shown, states, column, row, moving });
      board(shown, states, names, column, row, moving, ...rest);
    };
    // And everything the live region says, in order.
    window.heard = [];
    const said = document.getElementById('said');
    new MutationObserver(() => window.heard.push(said.textContent.replace(/\u00a0$/, '')))
      .observe(said, { childList: true, characterData: true, subtree: true });
  });
}

// Frame for frame, the grid as the page had it is the headless game's board for the same keys
// (copy k + 2 presents frame k, and the game view read after it is the state frame k left).
function assertBoardsMatch(boards, trace, first, last) {
  let shown = 0;
  for (let frame = first; frame <= last; frame += 1) {
    const given = boards.filter((board) => board.copies <= frame + 2).pop();
    const state = trace.get(frame);
    if (!given || !given.shown) {
      assert.notEqual(state.screen, 2, `frame ${frame}: the play screen shows, and no grid`);
      continue;
    }
    shown += 1;
    assert.equal(state.screen, 2, `frame ${frame}: a grid, and no play screen`);
    const rows = Array.from({ length: 8 }, (_, row) => given.states.slice(row * 8, row * 8 + 8));
    assert.deepEqual(rows, state.board, `frame ${frame}: the grid's cells`);
    const resting = state.selector[4] === 0;
    assert.equal(given.moving, !resting, `frame ${frame}: the selector moving`);
    if (resting) {
      assert.deepEqual([given.column, given.row], [state.selector[0] / 22, state.selector[1] / 22],
        `frame ${frame}: the selector's cell`);
    }
  }
  return shown;
}

// Waits until the game rests with the live region saying what `expected` matches; returns the
// tree then, and the frame it shows (the same before and after the tree was read).
async function restUntil(page, cdp, expected, what) {
  for (let tries = 0; tries < 200; tries += 1) {
    await waitFrames(page, 2);
    const tree = await readTree(cdp);
    if (expected.test(tree.live || '')) {
      // The plan's keys are done once nothing changes for a few frames; the tree read then holds
      // for every frame shown while it was read.
      await waitFrames(page, 6);
      const before = await page.evaluate(() => Module.page.copies);
      const settled = await readTree(cdp);
      const after = await page.evaluate(() => Module.page.copies);
      if (settled.live === tree.live) return { tree: settled, frames: [before - 2, after - 2], what };
    }
  }
  const tree = await readTree(cdp);
  assert.fail(`${what}: the live region says ${JSON.stringify(tree.live)}, not ${expected}`);
}

// A desktop's screen reader and a phone's: the same tree, the same presses.
const SCREENS = [
  ['a desktop window', {}],
  ['a phone', { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }],
];

for (const [screen, options] of SCREENS) test(`levels 1 to 3 solved by the accessibility tree alone, each step heard: ${screen}`, async () => {
  const context = await shared.browser.newContext(options);
  const { page, problems } = await openGame(context, shared.site.url);
  const cdp = await context.newCDPSession(page);
  await waitForCopies(page, 6);
  await recordBoards(page);
  const firstFrame = await page.evaluate(() => Module.page.copies) - 2;
  const checks = [];  // the grid at rest and the frames it was read between
  const noteBoard = (rest) => { if (rest.tree.cells.length > 0) checks.push({ board: boardOf(rest.tree), ...rest }); };
  let how = 'click';
  for (const level of [0, 1, 2]) {
    const title = await readTree(cdp);
    assert.match(title.image, /B plays/);
    assert.equal(title.cells.length, 0, 'no grid on the title');
    await key(page, 'b');
    const list = await restUntil(page, cdp, /^Level select\. /, `level ${level + 1}: the list`);
    assert.equal(list.tree.options.length, 99, 'every level is an option');
    const option = list.tree.named('option', `Level ${level + 1}: no record yet`);
    assert.ok(option, `the option of level ${level + 1}`);
    let mark = await page.evaluate(() => window.heard.length);
    await press(cdp, option, 'click');  // the listbox keeps the focus; its options are pressed
    const start = await restUntil(page, cdp, new RegExp(`^Level ${level + 1}: 0 flips, \\d+ lights? on\\. Selector on row \\d, column \\d, (on|off)\\.$`),
      `level ${level + 1} begins`);
    noteBoard(start);
    // The rows the list passed on its way to the level are not announced, only where it ended.
    assert.deepEqual(await page.evaluate((from) => window.heard.slice(from), mark), [start.tree.live]);
    const flips = solveLevel(level);
    for (let i = 0; i < flips.length; i += 1) {
      const [column, row] = flips[i];
      const cell = (await readTree(cdp)).cells
        .find((node) => node.name.value.startsWith(`row ${row + 1}, column ${column + 1}, `));
      assert.ok(cell, `the cell at row ${row + 1}, column ${column + 1}`);
      how = how === 'click' ? 'enter' : 'click';
      mark = await page.evaluate(() => window.heard.length);
      await press(cdp, cell, how);
      const last = i === flips.length - 1;
      const heard = await restUntil(page, cdp, last
        ? new RegExp(`^Level ${level + 1} solved in \\d+ seconds? with ${flips.length} flips?\\. Best time and fewest flips!$`)
        : new RegExp(`^\\d+ lights? left, ${i + 1} flips?\\.$`), `level ${level + 1}, flip ${i + 1} (${how})`);
      noteBoard(heard);
      // Nor the cells the selector passed: what the flip left is what is heard.
      assert.deepEqual(await page.evaluate((from) => window.heard.slice(from), mark), [heard.tree.live],
        `level ${level + 1}, flip ${i + 1}`);
      if (!last) {
        const lit = boardOf(heard.tree).join('').split('').filter((c) => c === '1').length;
        assert.equal(heard.tree.live, `${lit} light${lit === 1 ? '' : 's'} left, ${i + 1} flip${i === 0 ? '' : 's'}.`);
      }
    }
    await key(page, 'b');  // back to the title
    await restUntil(page, cdp, /^RazezAde, a puzzle of lights/, 'the title again');
  }
  // The same keys, headless: the board at every frame the grid was read between.
  const script = await page.evaluate(() => Module.page.script());
  const frames = checks.flatMap((check) => check.frames);
  const lastFrame = Math.max(...frames);
  const { trace } = headlessScreenshots(script, [lastFrame]);
  const boards = await page.evaluate(() => window.boards);
  const framesInPlay = assertBoardsMatch(boards, trace, firstFrame, lastFrame);
  assert.ok(framesInPlay > 100, `${framesInPlay} frames of play compared`);
  for (const check of checks) {
    for (let frame = check.frames[0]; frame <= check.frames[1]; frame += 1) {
      assert.deepEqual(check.board, trace.get(frame).board, `${check.what}: frame ${frame}`);
    }
  }
  assert.ok(checks.length >= 3 + 3, `the grid was read at rest ${checks.length} times`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('on a focused cell the game\'s keys play on, the focus follows the selector, and R reads the board', async () => {
  const context = await shared.browser.newContext();
  const { page, problems } = await openGame(context, shared.site.url);
  const cdp = await context.newCDPSession(page);
  await waitForCopies(page, 6);
  await key(page, 'b');
  await restUntil(page, cdp, /^Level select\. Level 3 of 99/, 'the list');
  await key(page, 'b');
  let rest = await restUntil(page, cdp, /^Level 3: 0 flips, 6 lights on\. Selector on row 1, column 1, off\.$/, 'level 3');
  const selected = (tree) => tree.cells.filter((cell) => tree.property(cell, 'selected') === true);
  assert.deepEqual(selected(rest.tree).map((cell) => cell.name.value), ['row 1, column 1, off']);
  await cdp.send('DOM.focus', { backendNodeId: selected(rest.tree)[0].backendDOMNodeId });
  // An arrow is the game's: the selector moves, and the focus with it; the focus names the cell,
  // so the live region does not say it again.
  await key(page, 'ArrowRight');
  await waitFrames(page, 8);
  rest = { tree: await readTree(cdp) };
  const focused = rest.tree.cells.find((cell) => rest.tree.property(cell, 'focused') === true);
  assert.equal(focused?.name?.value, 'row 1, column 2, off');
  assert.deepEqual(selected(rest.tree).map((cell) => cell.name.value), ['row 1, column 2, off']);
  assert.equal(rest.tree.live, 'Level 3: 0 flips, 6 lights on. Selector on row 1, column 1, off.');
  // Enter on the selector's own cell is the game's Start: the block flips there.
  await key(page, 'Enter');
  rest = await restUntil(page, cdp, /^12 lights left, 1 flip\.$/, 'the flip');
  // R, which the game leaves alone, reads the whole screen; again, and from the page's button.
  const board = 'row 1: on, on, on, off, off, off, off, off; row 2: on, on, on, off, off, off, off, off; ' +
    'row 3: off, off, off, off, off, off, off, off; row 4: off, off, off, off, off, off, off, off; ' +
    'row 5: off, off, off, off, off, off, off, off; row 6: off, off, off, off, off, off, off, off; ' +
    'row 7: off, off, off, off, on, on, on, off; row 8: off, off, off, off, on, on, on, off.';
  const whole = new RegExp(`^Level 3: \\d+ seconds?, 1 flip, 12 lights on\\. Selector on row 1, column 2, on\\. ${board.replace(/[.;]/g, '\\$&')}$`);
  const heard = async () => page.evaluate(() => document.getElementById('said').textContent);
  await key(page, 'r');
  await restUntil(page, cdp, whole, 'R');
  const once = await heard();
  await key(page, 'r');
  await waitFrames(page, 2);
  assert.notEqual(await heard(), once, 'the live region changes, so the board is said again');
  await key(page, 'ArrowDown');
  await waitFrames(page, 8);
  rest = { tree: await readTree(cdp) };
  assert.equal(rest.tree.cells.find((cell) => rest.tree.property(cell, 'focused') === true)?.name?.value,
    'row 2, column 2, on');
  await press(cdp, (await readTree(cdp)).named('button', 'Read the board'), 'click');
  await restUntil(page, cdp, /Selector on row 2, column 2, on\. row 1: on/, 'the button');
  // Leaving play hides the grid; the keys play on wherever the focus was.
  await page.focus('#board [aria-current="true"]');
  await key(page, 'b');
  rest = await restUntil(page, cdp, /^RazezAde, a puzzle of lights/, 'the title');
  assert.equal(rest.tree.cells.length, 0, 'no grid on the title');
  await key(page, 'b');
  await restUntil(page, cdp, /^Level select\. /, 'the list again');
  const script = await page.evaluate(() => Module.page.script());
  assert.doesNotMatch(script, / r$/m, 'the game never sees R');
  assert.deepEqual(problems, []);
  await context.close();
});

// A screen reader on a phone finds a cell by touch where the board shows it: each cell lies over
// its own cell of the canvas, in the desktop's layout and a phone's.
for (const [what, options] of [
  ['a desktop window', { viewport: { width: 900, height: 800 } }],
  SCREENS[1],
]) {
  test(`the grid lies over the board's cells: ${what}`, async () => {
    const context = await shared.browser.newContext(options);
    const { page, problems } = await openGame(context, shared.site.url);
    const cdp = await context.newCDPSession(page);
    await waitForCopies(page, 6);
    await key(page, 'b');
    await restUntil(page, cdp, /^Level select\. /, 'the list');
    await key(page, 'b');
    await restUntil(page, cdp, /^Level 3: /, 'level 3');
    const canvas = await page.locator('#screen').boundingBox();
    for (const [column, row] of [[0, 0], [5, 3], [7, 7]]) {
      const box = await page.locator(`#board [role="row"]:nth-child(${row + 1}) [role="gridcell"]:nth-child(${column + 1})`).boundingBox();
      const x = (box.x + box.width / 2 - canvas.x) * 176 / canvas.width;
      const y = (box.y + box.height / 2 - canvas.y) * 220 / canvas.height;
      assert.deepEqual([Math.floor(x / 22), Math.floor(y / 22)], [column, row], `the cell of row ${row + 1}, column ${column + 1}`);
      assert.ok(Math.abs(box.width * 176 / canvas.width - 22) < 0.5, `a cell is a board cell wide: ${box.width}`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });
}
