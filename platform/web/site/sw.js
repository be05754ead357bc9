// Keeps every file of the site, so that after one visit the game loads and plays offline. The
// cache's name changes with the files, so a new build replaces the old cache whole, and each file
// is kept only when its SHA-256 is the one this build made: a host's HTTP cache or a half-finished
// upload never mixes two versions.
'use strict';
const CACHE = 'razezade-@RZ_CACHE_VERSION@';
const FILES = [
@RZ_CACHE_FILES@];

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The browser's HTTP cache first: on the first visit it holds what the page has just loaded, so
// the site is not downloaded twice. Whatever is not this build's file comes fresh from the host.
// The page is asked for by its folder's address, as the player's browser asked for it.
async function fetchChecked(name, digest) {
  const tries = name === './index.html'
    ? [['./', 'force-cache'], ['./', 'reload'], [name, 'reload']]
    : [[name, 'force-cache'], [name, 'reload']];
  for (const [address, cache] of tries) {
    const response = await fetch(address, { cache });
    if (!response.ok) continue;
    const kept = response.clone();
    if (hex(await crypto.subtle.digest('SHA-256', await response.arrayBuffer())) === digest) return kept;
  }
  throw new Error(name + ': the host sends another version than this service worker\'s, or none');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const responses = await Promise.all(FILES.map(([name, digest]) => fetchChecked(name, digest)));
    const cache = await caches.open(CACHE);
    await Promise.all(FILES.map(([name], index) => cache.put(name, responses[index])));
    await cache.put('./', await cache.match('./index.html'));
    // Every file the page will load is in place: the next load is this version's. A page still
    // running an older one offers to reload.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('razezade-') && name !== CACHE)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The cached copy first; the network only for what the cache does not have.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(event.request, { ignoreSearch: true }))
      .then((cached) => cached || fetch(event.request)));
});
