// The screen in words for screen readers: the canvas's label. What changed is announced through
// the live region (board.js).
import { canvas } from './screen.js';

export function describe(label) {
  canvas.setAttribute('aria-label', label);
}
