// The site's service worker: keeps every file of one build in a cache of its
// own, named by the build's content hash, and serves the site from it, so a
// player who loaded the page once plays offline. A new build (another hash,
// so another copy of this file) is fetched whole in the background and
// serves the next load; the old copy goes then.
'use strict';

// Filled in by the build: each file of the site and the hash of its content.
const FILES = {}; // @FILES@
const VERSION = ''; // @VERSION@
const CACHE = `zephorandum-${VERSION}`;

const scope = () => new URL(self.registration.scope);

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's own cache, so that the copy is of this build.
    await cache.addAll(Object.keys(FILES).map((file) => new Request(new URL(file, scope()), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('zephorandum-') && name !== CACHE) await caches.delete(name);
    }
  })());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const base = scope();
  if (url.origin !== base.origin || !url.pathname.startsWith(base.pathname)) return;
  let file = url.pathname.slice(base.pathname.length);
  if (request.mode === 'navigate' && file === '') file = 'index.html';
  if (!(file in FILES)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(new URL(file, base));
    return hit || fetch(request);
  })());
});
