// Offline play: the service worker keeps the site.
// Registered once the page has loaded every file it needs, so that the worker finds them in the
// browser's cache instead of downloading the site a second time. A page that was already kept
// runs the old version until the new one is in place, then offers to reload.
import { say } from './note.js';

let kept = false;

export function keepForOffline() {
  if (kept || !('serviceWorker' in navigator) || !window.isSecureContext) return;
  kept = true;
  const older = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (older) document.getElementById('update').hidden = false;
  });
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then((registration) => {
    // A worker that fails to install (the host sends other files than this build's) leaves
    // past players on the version they have: say so, once.
    let told = false;
    const watch = (worker) => {
      if (worker === null) return;
      let before = worker.state;
      worker.addEventListener('statechange', () => {
        // Redundant straight from installing: its install failed, not a newer worker's turn.
        const failed = worker.state === 'redundant' && before === 'installing';
        before = worker.state;
        if (!failed || told) return;
        told = true;
        say('The host sends files other than this build\'s: the site could not be updated.');
      });
    };
    watch(registration.installing);
    registration.addEventListener('updatefound', () => watch(registration.installing));
  }, (error) => {
    console.warn('razezade: the game cannot be kept for offline play: ' + error.message);
  });
}

// The update notice's buttons: reload into the new version, or later.
export function startUpdateNotice() {
  document.getElementById('reload').addEventListener('click', () => window.location.reload());
  document.getElementById('later').addEventListener('click', () => {
    document.getElementById('update').hidden = true;
  });
}
