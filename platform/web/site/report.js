// A bug report's best part is the session itself: while the game's help screen shows, a bar over
// the top of the page (never over the pad) offers the keys played so far as a file, the same
// headless script the desktop's --record writes, which replays to the same frames.
import { sessionScript } from './storage.js';

const bar = document.getElementById('session');
const save = document.getElementById('save-session');

export const SESSION_FILE = 'razezade-session.txt';

export function showReport(helpShown) {
  bar.hidden = !helpShown;
}

function download() {
  const url = URL.createObjectURL(new Blob([sessionScript()], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = SESSION_FILE;
  document.body.append(link);
  link.click();
  link.remove();
  // Revoked once the browser has taken the download from it.
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  // A focused button keeps the game's keys for itself: the player's next key (B back to play)
  // is the game's again.
  save.blur();
}

export function startReport() {
  save.addEventListener('click', download);
}
