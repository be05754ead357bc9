// The game's clock: one wait to each frame's start.
// A timer goes to the nearest whole millisecond of the moment; when that is early, the rest is
// waited by messages. After a touch starts on a control that takes no gestures, the browser holds
// the page's timers back for about 100 ms while it serves the touch, so for a while after one the
// wait goes by animation frames and, in the last frame's time, by messages, which it does not hold
// back.
const TOUCH_HOLD = 150;  // ms after a touch starts that timers may be held back (about 100)
const SPIN = 1;  // ms before the moment from which messages wait
const FRAME = 17;  // ms an animation frame may take
let touchedAt = -Infinity;
let sleeper = null;  // { until, wake, timer, frame }
const clockChannel = new MessageChannel();

function wakeCheck() {
  const sleeping = sleeper;
  if (sleeping === null) return;
  clearTimeout(sleeping.timer);
  cancelAnimationFrame(sleeping.frame);
  const now = performance.now();
  const left = sleeping.until - now;
  if (left <= 0) {
    sleeper = null;
    sleeping.wake();
    return;
  }
  const touched = now - touchedAt < TOUCH_HOLD;
  if (left <= SPIN || (touched && left <= FRAME)) {
    clockChannel.port2.postMessage(0);
    return;
  }
  sleeping.timer = setTimeout(wakeCheck, Math.round(left));
  if (touched) sleeping.frame = requestAnimationFrame(wakeCheck);
}

// Watches for touches, after which timers may be held back.
export function startClock() {
  clockChannel.port1.onmessage = wakeCheck;
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    touchedAt = performance.now();
    wakeCheck();  // a timer already set may now be held back
  }, { capture: true, passive: true });
}

// Resolves once performance.now() has reached `until`.
export function sleepUntil(until) {
  return new Promise((wake) => {
    sleeper = { until, wake, timer: 0, frame: 0 };
    wakeCheck();
  });
}

// Ends the wait under way without waking it: the game was woken another way (input ended a sleep
// that a probe allowed).
export function cancelSleep() {
  if (sleeper === null) return;
  clearTimeout(sleeper.timer);
  cancelAnimationFrame(sleeper.frame);
  sleeper = null;
}
