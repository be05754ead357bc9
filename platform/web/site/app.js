// The page around the game: the canvas, the touch pad and taps on the screen, Web Audio, the
// stored files, the single-instance lock, offline play and the page shown when the game has ended,
// each in a module of its own. The game itself runs in razezade.js, loaded after this module;
// glue.js is all that passes between the two.
import { startBoard } from './board.js';
import { startClock } from './clock.js';
import { startEnded } from './ended.js';
import { createRuntime } from './glue.js';
import { startLayout } from './layout.js';
import { startUpdateNotice } from './offline.js';
import { startPad } from './pad.js';
import { startReport } from './report.js';
import { startSound } from './sound.js';
import { fetchPack } from './storage.js';
import { startTaps } from './taps.js';

startLayout();
startSound();
startClock();
fetchPack();
startEnded();
startPad();
startTaps();
startBoard();
startReport();
startUpdateNotice();
window.Module = createRuntime();
