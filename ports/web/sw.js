// The page's worker: keeps this build's files so the game starts offline, and
// gives way to the next build's worker (another name, another cache) as soon
// as one is deployed.
const Build = '@BUILD@';
const Files = ['./', 'index.html', 'morvathelquint.js', 'morvathelquint.wasm', 'manifest.webmanifest'];
const Icons = ['icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(Build);
    // Past the browser's HTTP cache: a host that sends no Cache-Control lets it
    // keep the last build's files as fresh, and this build would cache those.
    const fresh = (file) => new Request(file, { cache: 'reload' });
    await cache.addAll(Files.map(fresh));
    // A site without icons still works offline.
    await Promise.all(Icons.map((icon) => cache.add(fresh(icon)).catch(() => {})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== Build && name.startsWith('morvathelquint-')) await caches.delete(name);
    await self.clients.claim();
  })());
});

// This build's files from the cache (the query of ?test or ?palette aside),
// anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(Build);
    return await cache.match(request, { ignoreSearch: true }) || fetch(request);
  })());
});
