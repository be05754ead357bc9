// The touch pad: the button under each finger is the one held.
// A thumb rolls from one arrow to the next without lifting: the arrow it reaches is pressed and
// the one it left let go. Between buttons of the same half (the pad's corners and middle, the
// gaps) the finger keeps what it holds; off its half it holds nothing.
import { game } from './glue.js';
import { actions, dpad, GAP } from './layout.js';

const fingers = new Map();  // pointer id -> { cluster, button or null }

function buttonAt(cluster, x, y) {
  const slack = GAP / 2;
  for (const button of cluster.querySelectorAll('button')) {
    const box = button.getBoundingClientRect();
    if (x >= box.left - slack && x <= box.right + slack && y >= box.top - slack && y <= box.bottom + slack) {
      return button;
    }
  }
  const box = cluster.getBoundingClientRect();
  const inside = x >= box.left - GAP && x <= box.right + GAP && y >= box.top - GAP && y <= box.bottom + GAP;
  return inside ? undefined : null;  // undefined: keep what is held
}

function hold(finger, button) {
  // A touch before the game's runtime is up plays nothing.
  if (finger.button === button || !game.ready) return;
  if (finger.button !== null) {
    const old = finger.button;
    finger.button = null;
    if (!Array.from(fingers.values()).some((other) => other.button === old)) old.classList.remove('held');
    game.touch(Number(old.dataset.button), false);
  }
  if (button !== null) {
    finger.button = button;
    button.classList.add('held');
    game.touch(Number(button.dataset.button), true);
  }
}

function lift(event) {
  const finger = fingers.get(event.pointerId);
  if (!finger) return;
  hold(finger, null);
  fingers.delete(event.pointerId);
}

export function startPad() {
  for (const cluster of [dpad, actions]) {
    cluster.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (fingers.has(event.pointerId)) return;
      // The browser would keep a touch's events on the button it began on.
      if (event.target.hasPointerCapture(event.pointerId)) event.target.releasePointerCapture(event.pointerId);
      const finger = { cluster, button: null };
      fingers.set(event.pointerId, finger);
      hold(finger, buttonAt(cluster, event.clientX, event.clientY) || null);
    });
    cluster.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  window.addEventListener('pointermove', (event) => {
    const finger = fingers.get(event.pointerId);
    if (!finger) return;
    const button = buttonAt(finger.cluster, event.clientX, event.clientY);
    if (button !== undefined) hold(finger, button);
  });
  window.addEventListener('pointerup', lift);
  window.addEventListener('pointercancel', lift);
}
