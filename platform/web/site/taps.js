// Direct touch: a tap on the screen itself, or a swipe, which the game plays as keys.
// The device plans the key taps a player would make for what lies under the finger
// (platform/view/touch_plan.h); a finger that travels a swipe's length is one arrow instead.
import { game } from './glue.js';
import { canvas, HEIGHT, WIDTH } from './screen.js';

const SWIPE = 12;  // in the screen's pixels: over half a board cell
let screenFinger = null;

function screenPoint(event) {
  const box = canvas.getBoundingClientRect();
  return { x: (event.clientX - box.left) * WIDTH / box.width, y: (event.clientY - box.top) * HEIGHT / box.height };
}

export function startTaps() {
  // A finger or a pen only: a mouse click, which may only focus the page, plays nothing.
  canvas.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary || event.button > 0 || event.pointerType === 'mouse' || !game.ready) return;
    event.preventDefault();
    screenFinger = { id: event.pointerId, start: screenPoint(event) };
  });
  canvas.addEventListener('pointerup', (event) => {
    if (screenFinger === null || screenFinger.id !== event.pointerId) return;
    const { start } = screenFinger;
    screenFinger = null;
    const end = screenPoint(event);
    const dx = end.x - start.x;
    const dy = end.y - start.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) >= SWIPE) {
      game.swipe(Math.abs(dx) > Math.abs(dy) ? (dx < 0 ? 2 : 3) : (dy < 0 ? 0 : 1));
    } else {
      game.tap(Math.floor(start.x), Math.floor(start.y));
    }
  });
  canvas.addEventListener('pointercancel', () => { screenFinger = null; });
}
