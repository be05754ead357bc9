// The screen in words for screen readers: the canvas's label, and what changed for the live region
// to announce.
import { canvas } from './screen.js';

const said = document.getElementById('said');

export function describe(label, live) {
  canvas.setAttribute('aria-label', label);
  if (said.textContent !== live) said.textContent = live;
}
