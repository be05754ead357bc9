// One game at a time: a Web Lock held while the game runs. Each call answers as the device
// expects: 1 held (or taken), 2 taken by another tab, 0 no locks in this browser.
const heldLocks = new Map();

export function lock(name, id) {
  if (!navigator.locks) return Promise.resolve(0);
  return new Promise((resolve) => {
    navigator.locks.request(name, { ifAvailable: true }, (held) => {
      if (held === null) {
        resolve(2);
        return undefined;
      }
      resolve(1);
      return new Promise((release) => heldLocks.set(id, release));
    }).catch(() => resolve(0));
  });
}

export function unlock(id) {
  const release = heldLocks.get(id);
  if (release) {
    heldLocks.delete(id);
    release();
  }
}

export function unlockAll() {
  for (const id of Array.from(heldLocks.keys())) unlock(id);
}

export function lockHeld(name) {
  if (!navigator.locks) return Promise.resolve(0);
  return navigator.locks.query().then((state) => (state.held.some((held) => held.name === name) ? 1 : 0),
    () => 0);
}
