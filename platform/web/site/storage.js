// The files kept in IndexedDB: the data directory (records) and the settings, and the pack laid
// in the data directory from the site.
import { say } from './note.js';

const packFiles = ['vornsel.idx', 'vornsel.dat'];
let packFetched = null;
let runtime = null;
let syncing = false;
let syncAgain = false;

// 'pending' until the stored files are back, then 'kept' (in IndexedDB) or 'session' (in memory).
export const stored = { state: 'pending', syncs: 0 };

// Asks the site for the pack at once, while the game's runtime loads.
export function fetchPack() {
  packFetched = Promise.all(packFiles.map((name) =>
    fetch('Graph/' + name).then((response) => {
      if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    })));
  // A tab that goes away right after a save still stores it: every save is stored at the next
  // frame, and once more when the page is hidden.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') sync();
  });
}

function sameBytes(FS, path, bytes) {
  try {
    const old = FS.readFile(path);
    return old.length === bytes.length && old.every((value, index) => value === bytes[index]);
  } catch (error) {
    return false;
  }
}

// Before the game starts (`gameRuntime` is its Module): the stored folders restored and the pack
// in place.
export function prepareFiles(gameRuntime) {
  runtime = gameRuntime;
  const FS = runtime.FS;
  runtime.addRunDependency('razezade-files');
  FS.mkdir('/Graph');
  FS.mkdir('/settings');
  const IDBFS = FS.filesystems.IDBFS;
  const restored = new Promise((resolve) => {
    if (!IDBFS || typeof indexedDB === 'undefined') {
      resolve(false);
      return;
    }
    try {
      FS.mount(IDBFS, {}, '/Graph');
      FS.mount(IDBFS, {}, '/settings');
      FS.syncfs(true, (error) => resolve(!error));
    } catch (error) {
      resolve(false);
    }
  });
  restored.then((kept) => {
    if (!kept) {
      // No storage (a private window may refuse it): the game keeps its records in memory.
      for (const dir of ['/Graph', '/settings']) {
        try { FS.unmount(dir); } catch (error) { /* was never mounted */ }
      }
      stored.state = 'session';
      say('This browser keeps no storage for this page: records last for this session only.');
    } else {
      stored.state = 'kept';
    }
    return packFetched.then((packs) => {
      packs.forEach((buffer, index) => {
        const bytes = new Uint8Array(buffer);
        const path = '/Graph/' + packFiles[index];
        if (!sameBytes(FS, path, bytes)) FS.writeFile(path, bytes);
      });
    }, (error) => {
      say('The game\'s pictures and levels could not be loaded (' + error.message + ').');
    });
  }).finally(() => runtime.removeRunDependency('razezade-files'));
}

// Stores the folders in IndexedDB; a sync asked for while one runs follows it.
export function sync() {
  if (stored.state !== 'kept') return;
  if (syncing) {
    syncAgain = true;
    return;
  }
  syncing = true;
  runtime.FS.syncfs(false, (error) => {
    syncing = false;
    if (error) {
      say('Records could not be stored: they last for this session only.');
    } else {
      stored.syncs += 1;
    }
    if (syncAgain) {
      syncAgain = false;
      sync();
    }
  });
}

export function storing() { return syncing || syncAgain; }

// The keys of this session as a headless script.
export function sessionScript() { return runtime.FS.readFile('/session.script', { encoding: 'utf8' }); }
